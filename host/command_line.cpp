#include "host/command_line.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

const OptionRow& HelpOption() {
    static const OptionRow help = [] {
        OptionRow o;
        o.name = "--help";
        o.alias = "-h";
        o.help = "show this help and exit";
        return o;
    }();
    return help;
}

const OptionRow* FindOption(const CommandRow& command, const std::string& word) {
    if (word == HelpOption().name || word == HelpOption().alias) return &HelpOption();
    for (const OptionRow& o : command.options)
        if (word == o.name || (!o.alias.empty() && word == o.alias)) return &o;
    return nullptr;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string JoinChoices(const OptionRow& o, const char* last) {
    std::string text;
    for (size_t i = 0; i < o.choices.size(); ++i) {
        if (i > 0) text += i + 1 == o.choices.size() ? last : ", ";
        text += o.choices[i];
    }
    return text;
}

}  // namespace

std::string CheckOptionValue(const OptionRow& o, const std::string& value) {
    if (value.empty()) return o.name + " needs a value (" + o.value + ")";
    switch (o.kind) {
        case ValueKind::Number: {
            unsigned long number = 0;
            const char* end = value.data() + value.size();
            auto [at, ec] = std::from_chars(value.data(), end, number);
            if (ec != std::errc() || at != end || number > o.most)
                return o.name + " takes a whole number from 0 to " + std::to_string(o.most) +
                       ", not " + Quote(value);
            return "";
        }
        case ValueKind::Choice:
            for (const auto* list : {&o.choices, &o.aliases, &o.quiet})
                for (const std::string& c : *list)
                    if (strcasecmp(c.c_str(), value.c_str()) == 0) return "";
            return o.name + " takes " + JoinChoices(o, " or ") + ", not " + Quote(value);
        case ValueKind::Text:
        case ValueKind::File:
        case ValueKind::Directory:
            if (o.most != 0 && value.size() > o.most)
                return o.name + " takes at most " + std::to_string(o.most) + " characters";
            return "";
        case ValueKind::None: break;
    }
    return "";
}

namespace {

// The words of text, filled into lines of at most width characters.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string OptionLabel(const OptionRow& o) {
    std::string label = o.alias.empty() ? o.name : o.alias + ", " + o.name;
    return o.value.empty() ? label : label + " " + o.value;
}

std::string OptionHelpText(const OptionRow& o) {
    std::string text = o.help;
    if (o.kind == ValueKind::Choice && o.value != JoinChoices(o, "|"))
        text += " (" + JoinChoices(o, ", ") + ")";
    return text;
}

std::string Paragraphs(const std::string& text, const std::string& indent, size_t width) {
    std::string out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find("\n\n", at);
        if (end == std::string::npos) end = text.size();
        for (const std::string& line : Wrap(text.substr(at, end - at), width))
            out += indent + line + "\n";
        at = end + 2;
        if (at <= text.size()) out += "\n";
    }
    return out;
}

// Text for man(7): backslashes and hyphens escaped, no line starting with
// a control character.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::string RoffParagraphs(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find("\n\n", at);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(at, end - at);
        for (char& c : paragraph)
            if (c == '\n') c = ' ';
        out += ".PP\n" + Roff(paragraph) + "\n";
        at = end + 2;
    }
    return out;
}

std::string RoffOption(const OptionRow& o) {
    std::string label = "\\fB" + Roff(o.name) + "\\fR";
    if (!o.alias.empty()) label = "\\fB" + Roff(o.alias) + "\\fR, " + label;
    if (!o.value.empty()) label += " \\fI" + Roff(o.value) + "\\fR";
    return ".TP\n" + label + "\n" + Roff(OptionHelpText(o)) + "\n";
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

OptionRow Switch(std::string name, std::string help) {
    OptionRow o;
    o.name = std::move(name);
    o.help = std::move(help);
    return o;
}

OptionRow Valued(std::string name, std::string value, ValueKind kind, std::string help,
                 unsigned long most) {
    OptionRow o = Switch(std::move(name), std::move(help));
    o.value = std::move(value);
    o.kind = kind;
    o.most = most;
    return o;
}

OptionRow Choice(std::string name, std::string value, std::string help,
                 std::vector<std::string> choices, std::vector<std::string> aliases,
                 std::vector<std::string> quiet) {
    OptionRow o = Valued(std::move(name), std::move(value), ValueKind::Choice, std::move(help));
    o.choices = std::move(choices);
    o.aliases = std::move(aliases);
    o.quiet = std::move(quiet);
    return o;
}

std::string CommandArgs::Value(const std::string& option) const {
    auto it = values_.find(option);
    return it == values_.end() ? std::string() : it->second;
}

const CommandRow& Command(const std::string& name) {
    for (const CommandRow& c : CommandTable())
        if (c.name == name) return c;
    std::fprintf(stderr, "rx40j: no command %s in the table\n", name.c_str());
    std::abort();
}

int UsageError(const std::string& command, const std::string& message) {
    const std::string program = command.empty() ? "rx40j" : "rx40j " + command;
    std::fprintf(stderr, "%s: %s; see '%s --help'\n", program.c_str(), message.c_str(),
                 program.c_str());
    return 2;
}

int ParseCommandLine(const CommandRow& command, const std::vector<std::string>& args,
                     CommandArgs* out) {
    // --help wins wherever it stands before "--".
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == HelpOption().name || a == HelpOption().alias) {
            std::fputs(CommandHelp(command).c_str(), stdout);
            return 0;
        }
    }
    CommandArgs parsed;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "-" alone is an operand (standard input or output), as is every
        // word after "--".
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            if (command.operand.empty())
                return UsageError(command.name, "unexpected argument " + Quote(a));
            parsed.operands_.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        std::string word = a, value;
        bool inlineValue = false;
        if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            word = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        const OptionRow* o = FindOption(command, word);
        if (o == nullptr) return UsageError(command.name, "unknown option " + Quote(word));
        if (o->kind == ValueKind::None) {
            if (inlineValue) return UsageError(command.name, o->name + " takes no value");
            parsed.values_[o->name];
            continue;
        }
        if (!inlineValue) {
            // A following option is not taken for the value.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
                return UsageError(command.name, o->name + " needs a value (" + o->value + ")");
            value = args[++i];
        }
        if (parsed.Has(o->name)) return UsageError(command.name, word + " is given twice");
        if (std::string problem = CheckOptionValue(*o, value); !problem.empty())
            return UsageError(command.name, problem);
        parsed.values_[o->name] = value;
    }
    for (const OptionConflict& c : command.conflicts)
        if (parsed.Has(c.first) && parsed.Has(c.second))
            return UsageError(command.name,
                              c.first + " and " + c.second + " contradict each other");
    for (const OptionNeed& n : command.needs)
        if (parsed.Has(n.option) && !parsed.Has(n.needs))
            return UsageError(command.name, n.option + " needs " + n.needs);
    *out = std::move(parsed);
    return -1;
}

std::string CommandHelp(const CommandRow& command) {
    constexpr size_t kLabelWidth = 24, kWidth = 79;
    std::string out;
    for (size_t i = 0; i < command.synopsis.size(); ++i)
        out += std::string(i == 0 ? "usage: " : "       ") + "rx40j " + command.name + " " +
               command.synopsis[i] + "\n";
    out += Paragraphs(command.description, "", kWidth);
    out += "\nOptions:\n";
    std::vector<const OptionRow*> options;
    for (const OptionRow& o : command.options) options.push_back(&o);
    options.push_back(&HelpOption());
    for (const OptionRow* o : options) {
        std::string label = "  " + OptionLabel(*o);
        std::vector<std::string> lines = Wrap(OptionHelpText(*o), kWidth - kLabelWidth);
        if (label.size() + 2 > kLabelWidth) {
            out += label + "\n";
            label.clear();
        }
        for (const std::string& line : lines) {
            out += label + std::string(kLabelWidth - label.size(), ' ') + line + "\n";
            label.clear();
        }
    }
    return out;
}

std::string ProgramHelp() {
    std::string out = "usage: rx40j COMMAND [arguments]\n       rx40j --version\nCommands:\n";
    for (const CommandRow& c : CommandTable()) {
        std::string name = "  " + c.name;
        out += name + std::string(13 - name.size(), ' ') + c.summary + "\n";
    }
    return out + "Run rx40j COMMAND --help for a command's arguments; man rx40j for all of them.\n";
}

std::string ProgramVersion() {
    return std::string("rx40j ") + RX40J_VERSION + ", the Orvex RX-40j printer driver's program\n";
}

std::string ManualPage() {
    std::string out =
        ".\\\" Made from the option tables of host/command_table.cpp by rx40j-docs; do not edit.\n"
        ".TH RX40J 1 \"\" \"rx40j " RX40J_VERSION
        "\" \"User Commands\"\n"
        ".SH NAME\nrx40j \\- print through the Orvex RX\\-40j printer driver\n"
        ".SH SYNOPSIS\n";
    for (const CommandRow& c : CommandTable())
        for (const std::string& line : c.synopsis)
            out += ".br\n\\fBrx40j " + Roff(c.name) + "\\fR " + Roff(line) + "\n";
    out += ".br\n\\fBrx40j \\-\\-version\\fR\n";
    out +=
        ".SH DESCRIPTION\n"
        ".B rx40j\nruns the Orvex RX\\-40j printer driver as the graphics engine and its "
        "applications do: it prints files into the printer's byte stream, shows and changes "
        "the printer settings, and runs the driver's own dialogs in the terminal.\n"
        ".PP\nEach command takes its options in any order; \\fB\\-\\-name=value\\fR is the same "
        "as \\fB\\-\\-name value\\fR, and \\fB\\-\\-\\fR ends the options.\n";
    for (const CommandRow& c : CommandTable()) {
        out += ".SH \"" + Upper("rx40j " + c.name) + "\"\n";
        for (const std::string& line : c.synopsis)
            out += ".br\n\\fBrx40j " + Roff(c.name) + "\\fR " + Roff(line) + "\n";
        out += RoffParagraphs(c.description);
        for (const OptionRow& o : c.options) out += RoffOption(o);
        out += RoffOption(HelpOption());
    }
    out +=
        ".SH SETTINGS\n"
        "WIN.INI holds the defaults: the section \"Orvex RX\\-40j\" that the setup dialog's Ok, "
        "\\fBrx40j settings \\-\\-save\\fR and the font installer's Ok write. Each port keeps its "
        "current record, which every command that takes \\fB\\-\\-port\\fR shows and uses; a "
        "port without one starts from the defaults.\n"
        ".SH FILES\n.TP\n\\fI~/.config/rx40j/win.ini\\fR\nWIN.INI (under \\fB$XDG_CONFIG_HOME\\fR "
        "when set).\n.TP\n\\fI~/.local/state/rx40j/ports\\fR\nthe record of each port (under "
        "\\fB$XDG_STATE_HOME\\fR when set).\n"
        ".SH ENVIRONMENT\n.TP\n\\fBRX40J_WININI\\fR\nthe file used as WIN.INI.\n.TP\n"
        "\\fBRX40J_STATE_DIR\\fR\nthe directory whose \\fIports\\fR folder keeps the ports' "
        "records.\n.TP\n\\fBRX40J_DRIVES\\fR\nmore DOS drive letters, as "
        "\\fBA=/media/fonts;D=/srv/d\\fR; \\fBC:\\fR is the root directory.\n.TP\n"
        "\\fBRX40J_MODULE_PATH\\fR\nfurther directories to find the driver module RX40J.so in.\n"
        ".SH \"EXIT STATUS\"\n0 done, 1 the job or a write failed, 2 a bad command line or "
        "input.\n";
    return out;
}

std::string BashCompletion() {
    std::string out =
        "# bash completion for rx40j, made from the option tables by rx40j-docs; do not edit.\n"
        "_rx40j() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        "        COMPREPLY=($(compgen -W '";
    for (const CommandRow& c : CommandTable()) out += c.name + " ";
    out +=
        "--help --version' -- \"$cur\"))\n"
        "        return\n"
        "    fi\n";
    // An option's value is completed alike in every command that has it.
    out += "    case $prev in\n";
    std::vector<std::string> done;
    for (const CommandRow& c : CommandTable()) {
        for (const OptionRow& o : c.options) {
            if (o.kind == ValueKind::None ||
                std::find(done.begin(), done.end(), o.name) != done.end())
                continue;
            done.push_back(o.name);
            out += "    " + o.name + (o.alias.empty() ? "" : "|" + o.alias) + ")\n        ";
            if (o.kind == ValueKind::File) {
                out += "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))";
            } else if (o.kind == ValueKind::Directory) {
                out += "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\"))";
            } else if (o.kind == ValueKind::Choice) {
                // Completion offers the spellings without a space.
                std::string words;
                for (const auto* list : {&o.choices, &o.aliases})
                    for (const std::string& choice : *list)
                        if (choice.find(' ') == std::string::npos)
                            words += (words.empty() ? "" : " ") + choice;
                out += "COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))";
            } else {
                out += "COMPREPLY=()";
            }
            out += "\n        return ;;\n";
        }
    }
    out +=
        "    esac\n"
        "    local options operands=no\n"
        "    case ${COMP_WORDS[1]} in\n";
    for (const CommandRow& c : CommandTable()) {
        out += "    " + c.name + ") options='";
        for (const OptionRow& o : c.options)
            out += o.name + (o.alias.empty() ? "" : " " + o.alias) + " ";
        out += "--help'";
        if (!c.operand.empty()) out += "; operands=files";
        out += " ;;\n";
    }
    out +=
        "    *) return ;;\n"
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "    elif [ \"$operands\" = files ]; then\n"
        "        compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "complete -F _rx40j rx40j\n";
    return out;
}
