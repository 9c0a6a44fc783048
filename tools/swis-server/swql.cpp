#include "swis-server/swql.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace orvella::swis {
namespace {

enum class TokenKind { Word, Number, String, Parameter, Symbol, End };

struct Token {
    TokenKind kind;
    std::string text;
    std::size_t offset;
};

bool isWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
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
            tokens.push_back(std::move(*token));
        }
        tokens.push_back({TokenKind::End, "", text_.size()});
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

    std::expected<Token, std::string> next() {
        std::size_t start = pos_;
        char c = text_[pos_];
        if (isWordStart(c))
            return Token{TokenKind::Word, std::string(takeWhile(isWordChar)), start};
        if (isDigit(c) || (c == '-' && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1]))) {
            ++pos_;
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
        if (c == ',' || c == '=' || c == '(' || c == ')' || c == '*') {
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
                value += '\'';
                ++pos_;
            } else {
                return Token{TokenKind::String, std::move(value), start};
            }
        }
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
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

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
        if (keyword("WHERE") && !conditions(query)) return std::unexpected(error_);
        if (peek().kind != TokenKind::End) return fail("the end of the query");
        return query;
    }

  private:
    const Token& peek() const { return tokens_[pos_]; }
    const Token& take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

    bool keyword(std::string_view word) {
        if (peek().kind != TokenKind::Word || !EqualsIgnoringCase(peek().text, word)) return false;
        ++pos_;
        return true;
    }

    bool symbol(char c) {
        if (peek().kind != TokenKind::Symbol || peek().text[0] != c) return false;
        ++pos_;
        return true;
    }

    std::optional<std::int64_t> number() {
        if (peek().kind != TokenKind::Number) return std::nullopt;
        const std::string& text = take().text;
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    }

    std::unexpected<std::string> fail(const std::string& expected) {
        error_ = "expected " + expected + " at position " + std::to_string(peek().offset);
        if (peek().kind != TokenKind::End) error_ += " near '" + peek().text + "'";
        return std::unexpected(error_);
    }

    bool selectList(SwqlQuery& query) {
        if (symbol('*')) {
            query.selectAll = true;
            return true;
        }
        do {
            if (!selectItem(query)) return false;
        } while (symbol(','));
        return true;
    }

    bool selectItem(SwqlQuery& query) {
        if (peek().kind != TokenKind::Word || isReserved(peek().text)) {
            fail("a column name");
            return false;
        }
        SelectItem item;
        item.name = take().text;
        item.key = item.name;
        if (symbol('(')) {
            if (!symbol(')')) {
                fail("')'");
                return false;
            }
            item.isFunction = true;
            item.key = item.name + "()";
        }
        if (keyword("AS")) {
            if (peek().kind != TokenKind::Word) {
                fail("an alias after AS");
                return false;
            }
            item.key = take().text;
        }
        query.items.push_back(std::move(item));
        return true;
    }

    bool conditions(SwqlQuery& query) {
        do {
            if (!condition(query)) return false;
        } while (keyword("AND"));
        return true;
    }

    bool condition(SwqlQuery& query) {
        if (peek().kind != TokenKind::Word || isReserved(peek().text)) {
            fail("a column name in WHERE");
            return false;
        }
        Condition cond;
        cond.column = take().text;
        if (!symbol('=')) {
            fail("'='");
            return false;
        }
        const Token& value = peek();
        if (value.kind == TokenKind::Parameter) {
            cond.parameter = value.text;
        } else if (value.kind == TokenKind::String) {
            cond.literal = value.text;
        } else if (value.kind == TokenKind::Number) {
            cond.literal = nlohmann::json::parse(value.text, nullptr, false);
            if (cond.literal.is_discarded()) {
                fail("a number");
                return false;
            }
        } else {
            fail("a literal or @parameter");
            return false;
        }
        ++pos_;
        query.where.push_back(std::move(cond));
        return true;
    }

    static bool isReserved(std::string_view word) {
        for (std::string_view reserved : {"SELECT", "FROM", "WHERE", "AND", "AS", "TOP"}) {
            if (EqualsIgnoringCase(word, reserved)) return true;
        }
        return false;
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::optional<double> SwqlNumber(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str() + text.size()) return number;
    if (EqualsIgnoringCase(text, "true")) return 1.0;
    if (EqualsIgnoringCase(text, "false")) return 0.0;
    return std::nullopt;
}

bool SwqlEquals(const nlohmann::json& column, const nlohmann::json& value) {
    if (column.is_null() || value.is_null()) return false;
    if (column.is_string() && value.is_string()) {
        return EqualsIgnoringCase(column.get_ref<const std::string&>(),
                                  value.get_ref<const std::string&>());
    }
    auto a = SwqlNumber(column);
    auto b = SwqlNumber(value);
    return a && b && *a == *b;
}

std::expected<SwqlQuery, std::string> ParseSwql(std::string_view text) {
    auto tokens = Tokenizer(text).run();
    if (!tokens) return std::unexpected(tokens.error());
    return Parser(std::move(*tokens)).run();
}

}  // namespace orvella::swis
