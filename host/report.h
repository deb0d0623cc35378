// Output of the rx40j commands: a readable table or one JSON object whose
// keys are the record fields' own names.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Report {
public:
    void Number(std::string key, long value) { fields_.push_back({std::move(key), std::to_string(value), false}); }
    void Text(std::string key, std::string value) { fields_.push_back({std::move(key), std::move(value), true}); }
    void Heading(std::string title) { fields_.push_back({std::move(title), "", false, true}); }

    std::string Json() const;
    std::string Table() const;

private:
    struct Field {
        std::string key, value;
        bool text = false;
        bool heading = false;
    };
    std::vector<Field> fields_;
};

std::string JsonString(const std::string& text);
