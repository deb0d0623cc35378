// Output of the rx40j commands: a readable table or one JSON object whose
// keys are the record fields' own names.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Report {
public:
    void Number(std::string key, long value) {
        Add(Kind::Number, std::move(key), std::to_string(value));
    }
    void Text(std::string key, std::string value) {
        Add(Kind::Text, std::move(key), std::move(value));
    }
    void Heading(std::string title) { Add(Kind::Heading, std::move(title), ""); }
    void TextList(std::string key, std::vector<std::string> values) {
        Add(Kind::List, std::move(key), "").list = std::move(values);
    }
    // Where each named value came from: the object "sources" in JSON, the
    // table's last section.
    void Sources(std::vector<std::pair<std::string, std::string>> sources) {
        Add(Kind::Sources, "sources", "").pairs = std::move(sources);
    }

    std::string Json() const;
    std::string Table() const;

private:
    enum class Kind { Number, Text, Heading, List, Sources };
    struct Field {
        Kind kind;
        std::string key, value;
        std::vector<std::string> list;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    Field& Add(Kind kind, std::string key, std::string value) {
        fields_.push_back(Field{kind, std::move(key), std::move(value), {}, {}});
        return fields_.back();
    }
    std::vector<Field> fields_;
};

std::string JsonString(const std::string& text);
// text as a terminal may show it: the control characters a terminal would
// act on (C0, DEL and C1, as bytes or in UTF-8) written as \xHH; UTF-8
// and Latin-1 text stay as they are.
std::string TerminalText(const std::string& text);
