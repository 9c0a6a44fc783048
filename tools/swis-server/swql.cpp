/*
 * Turns SWQL text into a SwqlQuery and supplies the value rules for comparing columns with
 * literals. ParseSwql runs two passes: the Tokenizer cuts the whole text into tokens closed by an
 * End token, then the Parser walks them by recursive descent, one method per grammar rule. Either
 * pass stops at its first error and reports the position in the original text. The free functions
 * after the parser are independent of it: they convert JSON values to numbers or times and define
 * equality and ordering on them.
 */
#include "swis-server/swql.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace orvella::swis {
namespace {

enum class TokenKind { Word, Number, String, Parameter, Symbol, End };

struct Token {
    TokenKind kind;
    // Strings lose their quotes and parameters their '@' here, so this can be shorter than the
    // span from offset to end.
    std::string text;
    std::size_t offset;
    std::size_t end = 0;  // just past the token's last character
};

bool isWordStart(char c) {
    // The cast matters: a plain char may be negative for bytes above 127, and passing that to
    // isalpha is undefined.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
// The dot is included so that a dotted name such as Orion.AlertHistory becomes a single Word
// token.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

class Tokenizer {
  public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    std::expected<std::vector<Token>, std::string> run() {
        std::vector<Token> tokens;
        while (true) {
            skipSpace();
            if (pos_ >= text_.size()) break;
            auto token = next();
            if (!token) return std::unexpected(token.error());
            token->end = pos_;
            tokens.push_back(std::move(*token));
        }
        // The closing End token means the parser can look at the current token without a bounds
        // check, even for an empty query.
        tokens.push_back({TokenKind::End, "", text_.size(), text_.size()});
        return tokens;
    }

  private:
    void skipSpace() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    std::string_view takeWhile(bool (*pred)(char)) {
        std::size_t start = pos_;
        while (pos_ < text_.size() && pred(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // Must be called with pos_ on a non-space character inside the text; run() ensures this with
    // skipSpace and the length check.
    std::expected<Token, std::string> next() {
        std::size_t start = pos_;
        char c = text_[pos_];
        if (isWordStart(c))
            return Token{TokenKind::Word, std::string(takeWhile(isWordChar)), start};
        // A '-' counts only as the sign of a number, so it must have a digit right after it; there
        // is no minus operator.
        if (isDigit(c) || (c == '-' && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1]))) {
            ++pos_;
            // Takes digits and dots without checking the shape: "1.2.3" is one token here and is
            // refused when the parser converts it.
            takeWhile([](char d) { return isDigit(d) || d == '.'; });
            return Token{TokenKind::Number, std::string(text_.substr(start, pos_ - start)), start};
        }
        if (c == '@') {
            ++pos_;
            auto name = takeWhile(isWordChar);
            if (name.empty()) return std::unexpected(error("parameter name expected after '@'"));
            return Token{TokenKind::Parameter, std::string(name), start};
        }
        if (c == '\'') return quoted();
        // Two-character operators are tried before single ones; otherwise "<=" would be split into
        // "<" and "=". A lone '!' is in neither set and ends as an error.
        for (std::string_view pair : {"<>", "!=", "<=", ">="}) {
            if (text_.substr(pos_, 2) == pair) {
                pos_ += 2;
                return Token{TokenKind::Symbol, std::string(pair), start};
            }
        }
        if (std::string_view(",=()*<>").find(c) != std::string_view::npos) {
            ++pos_;
            return Token{TokenKind::Symbol, std::string(1, c), start};
        }
        return std::unexpected(error(std::string("unexpected character '") + c + "'"));
    }

    std::expected<Token, std::string> quoted() {
        std::size_t start = pos_++;
        std::string value;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c != '\'') {
                value += c;
            } else if (pos_ < text_.size() && text_[pos_] == '\'') {
                // Two quotes in a row stand for one quote inside the literal: 'it''s' gives it's.
                value += '\'';
                ++pos_;
            } else {
                return Token{TokenKind::String, std::move(value), start};
            }
        }
        // Goes back to the opening quote so that the error points there and not at the end of the
        // text.
        pos_ = start;
        return std::unexpected(error("unterminated string literal"));
    }

    std::string error(const std::string& what) const {
        return what + " at position " + std::to_string(pos_);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

class Parser {
  public:
    // Only a view of the text is kept, so the text must outlive the parser. The tokens must end
    // with End.
    Parser(std::string_view text, std::vector<Token> tokens)
        : text_(text), tokens_(std::move(tokens)) {}

    std::expected<SwqlQuery, std::string> run() {
        SwqlQuery query;
        if (!keyword("SELECT")) return fail("SELECT");
        if (keyword("TOP")) {
            auto top = number();
            if (!top) return fail("a number after TOP");
            query.top = *top;
        }
        if (!selectList(query)) return std::unexpected(error_);
        if (!keyword("FROM")) return fail("FROM");
        if (peek().kind != TokenKind::Word) return fail("an entity name after FROM");
        query.entity = take().text;
        // Clauses are optional but their order is fixed. A helper that returns false has already
        // set error_.
        if (keyword("WHERE") && !conditions(query)) return std::unexpected(error_);
        if (keyword("GROUP") && !groupBy(query)) return std::unexpected(error_);
        if (keyword("ORDER") && !orderBy(query)) return std::unexpected(error_);
        // Leftover tokens are an error. In "WHERE a = 1 OR b = 2" the condition ends after 1, and
        // the query is refused near 'OR'.
        if (peek().kind != TokenKind::End) return fail("the end of the query");
        return query;
    }

  private:
    const Token& peek() const { return tokens_[pos_]; }
    // Never moves past the End token, which keeps peek() in range. keyword() and symbol() need no
    // such check, because they advance only over a Word or a Symbol.
    const Token& take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

    bool keyword(std::string_view word) {
        if (peek().kind != TokenKind::Word || !EqualsIgnoringCase(peek().text, word)) return false;
        ++pos_;
        return true;
    }

    bool symbol(std::string_view s) {
        if (peek().kind != TokenKind::Symbol || peek().text != s) return false;
        ++pos_;
        return true;
    }

    std::optional<std::int64_t> number() {
        if (peek().kind != TokenKind::Number) return std::nullopt;
        const std::string& text = take().text;
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole token must be used up, so "10.5" is refused, as is a value too large for 64
        // bits.
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    }

    // Stores the message in error_ as well as returning it, so bool helpers can fail through
    // failed() and run() can pass the message on.
    std::unexpected<std::string> fail(const std::string& expected) {
        error_ = "expected " + expected + " at position " + std::to_string(peek().offset);
        if (peek().kind != TokenKind::End) error_ += " near '" + peek().text + "'";
        return std::unexpected(error_);
    }

    bool failed(const std::string& expected) {
        fail(expected);
        return false;
    }

    // The query's text from the start of token `first` to the end of the last token taken.
    std::string textSince(std::size_t first) const {
        // Needs at least one token taken since `first`. Cutting from the source keeps quotes, '@'
        // and inner spacing as they were typed.
        std::size_t begin = tokens_[first].offset;
        std::size_t end = tokens_[pos_ - 1].end;
        return std::string(text_.substr(begin, end - begin));
    }

    bool selectList(SwqlQuery& query) {
        if (symbol("*")) {
            query.selectAll = true;
            return true;
        }
        do {
            SelectItem item;
            if (!expression(item.expression)) return false;
            // Without an alias the row key is the expression as typed: "SELECT A.Name, COUNT(*) AS
            // N" gives the keys "A.Name" and "N".
            item.key = item.expression.text;
            if (keyword("AS")) {
                if (peek().kind != TokenKind::Word) return failed("an alias after AS");
                item.key = take().text;
            }
            query.items.push_back(std::move(item));
        } while (symbol(","));
        return true;
    }

    bool expression(Expression& out) {
        std::size_t first = pos_;
        const Token& token = peek();
        if (token.kind == TokenKind::Parameter) {
            out.kind = Expression::Kind::Parameter;
            out.name = take().text;
        } else if (token.kind == TokenKind::String) {
            out.kind = Expression::Kind::Literal;
            out.literal = take().text;
        } else if (token.kind == TokenKind::Number) {
            out.kind = Expression::Kind::Literal;
            // With exceptions turned off, a malformed number comes back as a discarded value. JSON
            // parsing also keeps 10 an integer and 1.5 a floating-point number.
            out.literal = nlohmann::json::parse(take().text, nullptr, false);
            if (out.literal.is_discarded()) return failed("a number");
        } else if (token.kind == TokenKind::Word && !isReserved(token.text)) {
            // Reserved words were ruled out above, so "SELECT FROM" fails instead of reading FROM
            // as a column. A name is a call only if '(' follows; a bare name keeps the kind that
            // Expression starts with.
            out.name = take().text;
            if (symbol("(") && !call(out)) return false;
        } else {
            return failed("a column, a value or a function");
        }
        out.text = textSince(first);
        return true;
    }

    // Entered with the name stored and '(' already taken. Arguments go back through expression(),
    // so calls can be nested.
    bool call(Expression& out) {
        out.kind = Expression::Kind::Call;
        if (symbol(")")) return true;
        if (symbol("*")) {
            // The star of a call like COUNT(*) is passed as a column named "*"; it has to be the
            // sole argument.
            out.arguments.push_back({Expression::Kind::Column, "*", {}, {}, "*"});
        } else {
            do {
                Expression argument;
                if (!expression(argument)) return false;
                out.arguments.push_back(std::move(argument));
            } while (symbol(","));
        }
        return symbol(")") || failed("')'");
    }

    // Conditions are joined by AND alone and collected in a flat list, without parentheses for
    // grouping.
    bool conditions(SwqlQuery& query) {
        do {
            if (!condition(query)) return false;
        } while (keyword("AND"));
        return true;
    }

    bool condition(SwqlQuery& query) {
        Condition cond;
        if (!expression(cond.left)) return false;
        if (keyword("IN")) {
            cond.op = "IN";
            if (!symbol("(")) return failed("'(' after IN");
            // The body runs before the first test, so an empty list, "IN ()", is a syntax error.
            do {
                Expression value;
                if (!expression(value)) return false;
                cond.right.push_back(std::move(value));
            } while (symbol(","));
            if (!symbol(")")) return failed("')'");
        } else {
            // The order here does not matter, because symbol() compares the whole token: "<" does
            // not match a "<=" token.
            for (std::string_view op : {"=", "<>", "!=", "<=", ">=", "<", ">"}) {
                if (symbol(op)) {
                    // Both spellings of "not equal" are stored as "<>", so whoever reads the
                    // condition has one form to handle.
                    cond.op = op == "!=" ? "<>" : std::string(op);
                    break;
                }
            }
            if (cond.op.empty()) return failed("a comparison");
            cond.right.emplace_back();
            if (!expression(cond.right.back())) return false;
        }
        query.where.push_back(std::move(cond));
        return true;
    }

    bool groupBy(SwqlQuery& query) {
        if (!keyword("BY")) return failed("BY after GROUP");
        do {
            // The expression is parsed straight into the new element; if that fails, run() returns
            // the error and drops the half-built query.
            if (!expression(query.groupBy.emplace_back())) return false;
        } while (symbol(","));
        return true;
    }

    bool orderBy(SwqlQuery& query) {
        if (!keyword("BY")) return failed("BY after ORDER");
        do {
            OrderItem item;
            if (!expression(item.expression)) return false;
            if (keyword("DESC")) {
                item.descending = true;
            } else {
                // ASC is the default, so it is skipped if present and the result is not needed.
                keyword("ASC");
            }
            query.orderBy.push_back(std::move(item));
        } while (symbol(","));
        return true;
    }

    // These words cannot start an expression, in any letter case, which is how a missing column or
    // value before a clause is noticed.
    static bool isReserved(std::string_view word) {
        for (std::string_view reserved : {"SELECT", "FROM", "WHERE", "AND", "OR", "AS", "TOP",
                                          "GROUP", "ORDER", "BY", "ASC", "DESC", "IN"}) {
            if (EqualsIgnoringCase(word, reserved)) return true;
        }
        return false;
    }

    std::string_view text_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// Compares byte by byte, so the two texts must have the same length in bytes.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Booleans count as 1 and 0, also when written as text. Null, arrays, objects and other text have
// no number.
std::optional<double> SwqlNumber(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    // Without this check an empty string would pass the end test below and count as 0.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so this test refuses "12abc" instead of
    // reading it as 12.
    if (end == text.c_str() + text.size()) return number;
    if (EqualsIgnoringCase(text, "true")) return 1.0;
    if (EqualsIgnoringCase(text, "false")) return 0.0;
    return std::nullopt;
}

// Two strings are compared as text, any other pair as numbers. So 1 equals "1.0" and true equals
// 1, but the strings "1" and "1.0" differ.
bool SwqlEquals(const nlohmann::json& column, const nlohmann::json& value) {
    // Null equals nothing, not even another null.
    if (column.is_null() || value.is_null()) return false;
    if (column.is_string() && value.is_string()) {
        return EqualsIgnoringCase(column.get_ref<const std::string&>(),
                                  value.get_ref<const std::string&>());
    }
    auto a = SwqlNumber(column);
    auto b = SwqlNumber(value);
    return a && b && *a == *b;
}

std::optional<std::int64_t> SwqlTime(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    char separator = 0;
    // `used` is set only when the whole pattern matched. Requiring 19 characters refuses short
    // fields such as "2024-1-5", since %2d would accept a single digit.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator,
                    &hour, &minute, &second, &used) != 7 ||
        used != 19 || (separator != 'T' && separator != ' '))
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                     std::chrono::day(day)};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    std::int64_t micros = 0;
    std::size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        // The first digit is worth 100000 microseconds and each next one a tenth of that: ".5"
        // gives 500000, ".1234567" gives 123456.
        std::int64_t scale = 100000;
        for (++pos; pos < text.size() && isDigit(text[pos]); ++pos, scale /= 10)
            micros += (text[pos] - '0') * scale;  // digits past the sixth add nothing
    }
    // The Z is optional and changes nothing: the time is taken as UTC either way. Other trailing
    // text, such as an offset, is refused.
    if (pos < text.size() && text[pos] == 'Z') ++pos;
    if (pos != text.size()) return std::nullopt;
    auto days = std::chrono::sys_days(date).time_since_epoch().count();
    // Microseconds since 1970. For "1970-01-02T00:00:01.5Z" days is 1, giving 86400000000 +
    // 1000000 + 500000 = 86401500000.
    return ((days * 24 + hour) * 60 + minute) * 60'000'000LL + second * 1'000'000LL + micros;
}

std::string FormatSwqlTime(std::int64_t microseconds) {
    // Rounding down, not towards zero, keeps times before 1970 right: -1 falls in second -1 with
    // 999999 microseconds left over, and prints as 1969-12-31T23:59:59.999999Z.
    auto whole = std::chrono::floor<std::chrono::seconds>(
        std::chrono::sys_time<std::chrono::microseconds>(std::chrono::microseconds(microseconds)));
    auto day = std::chrono::floor<std::chrono::days>(whole);
    std::chrono::year_month_day date(day);
    std::chrono::hh_mm_ss time(whole - day);
    char text[64];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ",
        static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
        static_cast<long long>(time.minutes().count()),
        static_cast<long long>(time.seconds().count()),
        static_cast<long long>(microseconds - whole.time_since_epoch().count() * 1000000));
    return text;
}

// Returns -1, 0 or 1, or nothing when the values have no order: a null on either side, or a mixed
// pair where one has no number.
std::optional<int> SwqlCompare(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_null() || b.is_null()) return std::nullopt;
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.is_string() && b.is_string()) {
        auto ta = SwqlTime(a);
        // Times are compared as moments only if both strings parse, so "2024-01-01 00:00:00" and
        // "2024-01-01T00:00:00Z" rank as equal.
        auto tb = ta ? SwqlTime(b) : std::nullopt;
        if (ta && tb) return order(*ta, *tb);
        std::string la = a.get<std::string>(), lb = b.get<std::string>();
        for (auto* text : {&la, &lb}) {
            for (char& c : *text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Numeric strings get no special treatment: "10" sorts before "9" here, while the number
        // 10 against "9" is compared by value below.
        return order(la, lb);
    }
    auto na = SwqlNumber(a);
    auto nb = SwqlNumber(b);
    if (!na || !nb) return std::nullopt;
    return order(*na, *nb);
}

std::expected<SwqlQuery, std::string> ParseSwql(std::string_view text) {
    // The whole text is tokenized first, so a bad character near the end is reported even if the
    // grammar goes wrong earlier.
    auto tokens = Tokenizer(text).run();
    if (!tokens) return std::unexpected(tokens.error());
    return Parser(text, std::move(*tokens)).run();
}

}  // namespace orvella::swis
