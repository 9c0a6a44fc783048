// Reading query answers and creation answers in place, event by event: an answer of ten thousand
// rows costs those rows as the caller's structs, not a document tree of them beside its text.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/case_folding.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds::detail {
namespace {

using json = nlohmann::json;

// Which member of a row a column took its cell from, so that a better match replaces it: an exact
// key beats one that differs in letter case, and of those the first key in byte order wins; the
// same key again replaces the value, as the last of repeated keys counts.
struct Match {
    enum class Rank { None, Folded, Exact } rank = Rank::None;
    std::string foldedKey;

    bool Takes(std::string_view key, std::string_view column) {
        if (key == column) {
            rank = Rank::Exact;
            return true;
        }
        if (rank == Rank::Exact || !EqualIgnoringAsciiCase(key, column)) return false;
        if (rank == Rank::Folded && key > foldedKey) return false;
        rank = Rank::Folded;
        foldedKey = key;
        return true;
    }
};

std::int64_t integerOf(std::uint64_t number) {
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    return static_cast<std::int64_t>(number);
}

// The events of one query answer, in the order nlohmann's parser reports them. Depth 0 is the
// answer itself, 1 its members, 2 the rows of "results", 3 a row's members. A value nobody reads
// (a nested object or array) is skipped by counting its brackets.
class AnswerReader {
  public:
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    AnswerReader(std::span<const CellSpec> columns, RowSink& sink)
        : columns_(columns), sink_(sink) {}

    bool IsAnswer() const { return answer_; }

    bool null() { return scalar(std::monostate{}); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(std::int64_t value) { return scalar(value); }
    bool number_unsigned(std::uint64_t value) { return scalar(value); }
    bool number_float(double value, const string_t&) { return scalar(value); }
    bool string(string_t& value) { return scalar(std::move(value)); }
    bool binary(binary_t&) { return scalar(std::monostate{}); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& key) {
        if (skip_ > 0) return true;
        if (depth_ == 1) {
            resultsNext_ = key == "results";
        } else if (depth_ == 3) {
            pending_ = columnTaking(key);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        answer_ = false;
        return false;
    }

  private:
    static constexpr std::size_t kNone = kMaxColumns;

    std::size_t columnTaking(std::string_view key) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (matches_[i].Takes(key, columns_[i].key)) return i;
        }
        return kNone;
    }

    // A scalar at the current depth: a row member's value, a row that is not an object, or the
    // value of "results" that is not an array.
    template <class Value>
    bool scalar(Value value) {
        if (skip_ > 0) return true;
        switch (depth_) {
            case 0:
                return false;  // the answer is not an object
            case 1:
                if (resultsNext_) restart(false);
                return true;
            case 2:
                emptyRow();
                return true;
            default:
                if (pending_ != kNone)
                    cells_[pending_] = cellOf(columns_[pending_].kind, std::move(value));
                pending_ = kNone;
                return true;
        }
    }

    bool open(bool object) {
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        switch (depth_) {
            case 0:
                if (!object) return false;  // the answer is not an object
                depth_ = 1;
                return true;
            case 1: {
                bool rows = resultsNext_ && !object;
                if (resultsNext_) restart(rows);
                if (rows) {
                    depth_ = 2;
                } else {
                    skip_ = 1;
                }
                return true;
            }
            case 2:
                if (object) {
                    beginRow();
                    depth_ = 3;
                } else {
                    emptyRow();
                    skip_ = 1;
                }
                return true;
            default:
                if (pending_ != kNone) cells_[pending_] = Cell{};
                pending_ = kNone;
                skip_ = 1;
                return true;
        }
    }

    bool close() {
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        if (depth_ == 3) sink_.Take(std::span(cells_.data(), columns_.size()));
        --depth_;
        return true;
    }

    void restart(bool isArray) {
        sink_.Restart();
        answer_ = isArray;
        resultsNext_ = false;
    }

    void beginRow() {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            cells_[i] = Cell{};
            matches_[i].rank = Match::Rank::None;
        }
        pending_ = kNone;
    }

    void emptyRow() {
        beginRow();
        sink_.Take(std::span(cells_.data(), columns_.size()));
    }

    // What a member's value gives its column; monostate, read as zero, empty or false, for a
    // value of another type.
    static Cell cellOf(CellKind, std::monostate) { return {}; }
    static Cell cellOf(CellKind kind, bool value) {
        if (kind == CellKind::Flag) return value;
        return {};
    }
    static Cell cellOf(CellKind kind, std::int64_t value) {
        if (kind == CellKind::Integer) return value;
        if (kind == CellKind::Flag) return value != 0;
        return {};
    }
    static Cell cellOf(CellKind kind, std::uint64_t value) {
        if (kind == CellKind::Integer) return integerOf(value);
        if (kind == CellKind::Flag) return value != 0;
        return {};
    }
    static Cell cellOf(CellKind kind, double value) {
        if (kind == CellKind::Flag) return value != 0.0;
        return {};  // a number with a fraction or an exponent is no integer
    }
    static Cell cellOf(CellKind kind, std::string&& value) {
        if (kind == CellKind::Text) return std::move(value);
        if (kind == CellKind::Flag) return EqualIgnoringAsciiCase(value, "true");
        return {};
    }

    std::span<const CellSpec> columns_;
    RowSink& sink_;
    std::array<Cell, kMaxColumns> cells_;
    std::array<Match, kMaxColumns> matches_;
    std::size_t pending_ = kNone;
    int depth_ = 0;
    int skip_ = 0;
    bool resultsNext_ = false;
    bool answer_ = false;
};

// Takes the body's first JSON value when it is a string; stops at the first event otherwise.
struct FirstString {
    using string_t = json::string_t;
    std::optional<std::string> text;

    bool string(string_t& value) {
        text = std::move(value);
        return false;  // read: nothing after the value counts
    }
    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool number_integer(std::int64_t) { return false; }
    bool number_unsigned(std::uint64_t) { return false; }
    bool number_float(double, const string_t&) { return false; }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return false; }
    bool start_array(std::size_t) { return false; }
    bool end_object() { return false; }
    bool end_array() { return false; }
    bool key(string_t&) { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
};

constexpr std::string_view kUriScheme = "swis://";

}  // namespace

bool ReadQueryAnswer(std::string_view body, std::span<const CellSpec> columns, RowSink& sink) {
    AnswerReader reader(columns, sink);
    bool read = json::sax_parse(body.begin(), body.end(), &reader, json::input_format_t::json,
                                /*strict=*/false);
    return read && reader.IsAnswer();
}

std::optional<std::size_t> CountRows(std::string_view body) {
    struct Count final : RowSink {
        std::size_t rows = 0;
        void Restart() override { rows = 0; }
        void Take(std::span<Cell>) override { ++rows; }
    } count;
    if (!ReadQueryAnswer(body, {}, count)) return std::nullopt;
    return count.rows;
}

std::string DecodeCreatedUri(std::string_view body) {
    FirstString first;
    json::sax_parse(body.begin(), body.end(), &first, json::input_format_t::json,
                    /*strict=*/false);
    if (!first.text) return {};
    std::string_view uri = *first.text;
    if (uri.size() <= kUriScheme.size() ||
        !EqualIgnoringAsciiCase(uri.substr(0, kUriScheme.size()), kUriScheme)) {
        return {};
    }
    return std::move(*first.text);
}

}  // namespace orvella::solarwinds::detail
