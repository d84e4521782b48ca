// uidriver.exe: the UI driver for scripts. One command per call, or a file of
// commands (one a line) with "run". Exit code 0 on success, 1 when the command
// failed (the reason on stderr), 2 for a usage error.
#include "uidriver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace ui = uidriver;

namespace {

const char Usage[] =
    "usage: uidriver [OPTIONS] COMMAND [ARGS]\n"
    "       uidriver run FILE       commands from FILE (- for stdin), one a line, # comments\n"
    "options (choose the top-level window a command works in):\n"
    "  --title GLOB  --class NAME  --pid N  --hidden  --timeout MS (default 5000)\n"
    "commands:\n"
    "  windows                 list top-level windows: handle, process, class, title\n"
    "  wait-window             wait for the window; print its handle and title\n"
    "  rect                    print the window's screen rectangle: left top width height\n"
    "  wait-gone               wait until no such window is shown\n"
    "  controls                list the window's controls: id, class, state, text\n"
    "  text ID                 print a control's text (ID 0: the window's title)\n"
    "  set-text ID TEXT        replace a control's text\n"
    "  type ID TEXT            type into an edit control\n"
    "  click ID                click a button\n"
    "  check ID | uncheck ID   tick or untick a check box, tick a radio button\n"
    "  select ID TEXT          pick a list or combo box entry by its text\n"
    "  select-index ID N       pick an entry by its index\n"
    "  selected ID | items ID  print the picked entry, or every entry\n"
    "  state ID                print enabled|disabled shown|hidden [checked]\n"
    "  key NAME                press enter, escape, tab, space, up, down, f1..f12 or a key number\n"
    "  close                   click the close box\n"
    "  wait-text ID TEXT       wait until a control reads TEXT\n"
    "  wait-enabled ID | wait-disabled ID | wait-shown ID | wait-hidden ID\n"
    "  msgbox                  wait for a message box (--title, --pid narrow it); print its text\n"
    "  answer BUTTON [GLOB]    wait for a message box, check its text against GLOB, click BUTTON\n"
    "                          (ok cancel yes no retry ... or a caption)\n"
    "  sleep MS\n";

struct UsageError {
    std::string message;
};

struct Command {
    ui::WindowQuery query;
    int timeout = ui::DefaultTimeout;
    std::vector<std::string> words;  // the command and its arguments
};

int Number(const std::string& text, const char* what)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end) throw UsageError{std::string("not a number for ") + what + ": " + text};
    return static_cast<int>(value);
}

Command Parse(const std::vector<std::string>& args)
{
    Command c;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"missing value after " + a};
            return args[++i];
        };
        if (a == "--title") c.query.title = value();
        else if (a == "--class") c.query.className = value();
        else if (a == "--pid") c.query.processId = static_cast<DWORD>(Number(value(), "--pid"));
        else if (a == "--hidden") c.query.visibleOnly = false;
        else if (a == "--timeout") c.timeout = Number(value(), "--timeout");
        else c.words.push_back(a);
    }
    if (c.words.empty()) throw UsageError{"no command"};
    return c;
}

void NeedArgs(const Command& c, size_t n)
{
    if (c.words.size() != n + 1)
        throw UsageError{c.words[0] + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s")};
}

std::string HexHandle(HWND h)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)));
    return buf;
}

UINT KeyByName(const std::string& name)
{
    static const std::map<std::string, UINT> keys = {
        {"enter", VK_RETURN}, {"return", VK_RETURN}, {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE},
        {"tab", VK_TAB},      {"space", VK_SPACE},   {"up", VK_UP},         {"down", VK_DOWN},
        {"left", VK_LEFT},    {"right", VK_RIGHT},   {"home", VK_HOME},     {"end", VK_END},
        {"back", VK_BACK},    {"delete", VK_DELETE},
    };
    std::string lower;
    for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto it = keys.find(lower);
    if (it != keys.end()) return it->second;
    if (lower.size() >= 2 && lower[0] == 'f' && std::isdigit(static_cast<unsigned char>(lower[1]))) {
        int n = Number(lower.substr(1), "key");
        if (n >= 1 && n <= 24) return VK_F1 + n - 1;
    }
    return static_cast<UINT>(Number(name, "key"));
}

void Print(const std::string& line) { std::cout << line << "\n" << std::flush; }

std::string State(HWND control)
{
    std::string s = ui::IsEnabled(control) ? "enabled" : "disabled";
    s += ui::IsVisible(control) ? " shown" : " hidden";
    if (_stricmp(ui::ClassOf(control).c_str(), "Button") == 0) {
        int check = ui::CheckState(control);
        if (check == BST_CHECKED) s += " checked";
        else if (check == BST_INDETERMINATE) s += " indeterminate";
    }
    return s;
}

class Runner {
public:
    explicit Runner(const Command& c) : cmd(c) {}

    bool Run()
    {
        const std::string& verb = cmd.words[0];
        if (verb == "windows") return Windows();
        if (verb == "sleep") {
            NeedArgs(cmd, 1);
            Sleep(static_cast<DWORD>(Number(cmd.words[1], "sleep")));
            return true;
        }
        if (verb == "msgbox") {
            NeedArgs(cmd, 0);
            HWND box = ui::WaitForMessageBox(cmd.query, cmd.timeout);
            if (box) Print(ui::MessageBoxText(box));
            return box != nullptr;
        }
        if (verb == "answer") return Answer();
        if (verb == "wait-gone") {
            NeedArgs(cmd, 0);
            return ui::WaitForWindowGone(NamedQuery(), cmd.timeout);
        }
        if (!Window()) return false;
        if (verb == "wait-window") {
            NeedArgs(cmd, 0);
            Print(HexHandle(window) + " " + ui::Text(window));
            return true;
        }
        if (verb == "controls") return Controls();
        if (verb == "rect") {
            NeedArgs(cmd, 0);
            RECT r;
            GetWindowRect(window, &r);
            Print(std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
                  " " + std::to_string(r.bottom - r.top));
            return true;
        }
        if (verb == "close") {
            NeedArgs(cmd, 0);
            return ui::CloseWindow(window);
        }
        if (verb == "key") {
            NeedArgs(cmd, 1);
            return ui::PressKey(window, KeyByName(cmd.words[1]));
        }
        return ControlCommand(verb);
    }

private:
    const Command& cmd;
    HWND window = nullptr;

    const ui::WindowQuery& NamedQuery()
    {
        if (cmd.query.title.empty() && cmd.query.className.empty())
            throw UsageError{cmd.words[0] + ": name the window with --title or --class"};
        return cmd.query;
    }

    bool Window() { return (window = ui::WaitForWindow(NamedQuery(), cmd.timeout)) != nullptr; }

    HWND ControlArg(HWND* control)
    {
        int id = Number(cmd.words[1], "control id");
        *control = id == 0 ? window : ui::WaitForControl(window, id, cmd.timeout);
        return *control;
    }

    bool ControlCommand(const std::string& verb)
    {
        static const std::map<std::string, size_t> argCounts = {
            {"text", 1},         {"set-text", 2},     {"type", 2},          {"click", 1},
            {"check", 1},        {"uncheck", 1},      {"select", 2},        {"select-index", 2},
            {"selected", 1},     {"items", 1},        {"state", 1},         {"wait-text", 2},
            {"wait-enabled", 1}, {"wait-disabled", 1}, {"wait-shown", 1},   {"wait-hidden", 1},
        };
        auto known = argCounts.find(verb);
        if (known == argCounts.end()) throw UsageError{"unknown command: " + verb};
        NeedArgs(cmd, known->second);
        HWND c = nullptr;
        if (!ControlArg(&c)) return false;
        const std::vector<std::string>& w = cmd.words;
        if (verb == "text") {
            std::string text;
            if (!ui::GetText(c, &text)) return false;
            Print(text);
            return true;
        }
        if (verb == "items") {
            std::vector<std::string> items;
            if (!ui::GetItems(c, &items)) return false;
            for (const std::string& item : items) Print(item);
            return true;
        }
        if (verb == "selected") {
            Print(ui::SelectedText(c));
            return true;
        }
        if (verb == "state") {
            Print(State(c));
            return true;
        }
        if (verb == "set-text") return ui::SetText(c, w[2]);
        if (verb == "type") return ui::Type(c, w[2]);
        if (verb == "click") return ui::Click(c);
        if (verb == "check") return ui::SetCheck(c, true, cmd.timeout);
        if (verb == "uncheck") return ui::SetCheck(c, false, cmd.timeout);
        if (verb == "select") return ui::Select(c, w[2]);
        if (verb == "select-index") return ui::SelectIndex(c, Number(w[2], "index"));
        if (verb == "wait-text") return ui::WaitForText(c, w[2], cmd.timeout);
        if (verb == "wait-enabled") return ui::WaitForEnabled(c, true, cmd.timeout);
        if (verb == "wait-disabled") return ui::WaitForEnabled(c, false, cmd.timeout);
        if (verb == "wait-shown") return ui::WaitForVisible(c, true, cmd.timeout);
        return ui::WaitForVisible(c, false, cmd.timeout);
    }

    bool Windows()
    {
        NeedArgs(cmd, 0);
        for (HWND w : ui::TopWindows(cmd.query)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            Print(HexHandle(w) + " " + std::to_string(pid) + " " + ui::ClassOf(w) + " \"" + ui::Text(w) + "\"");
        }
        return true;
    }

    bool Controls()
    {
        NeedArgs(cmd, 0);
        for (HWND c : ui::Children(window)) {
            char id[16];
            std::snprintf(id, sizeof id, "%6d", GetDlgCtrlID(c));
            Print(std::string(id) + " " + ui::ClassOf(c) + " " + State(c) + " \"" + ui::Text(c) + "\"");
        }
        return true;
    }

    bool Answer()
    {
        if (cmd.words.size() < 2 || cmd.words.size() > 3) throw UsageError{"answer takes BUTTON [GLOB]"};
        HWND box = ui::WaitForMessageBox(cmd.query, cmd.timeout);
        if (!box) return false;
        std::string text = ui::MessageBoxText(box);
        if (cmd.words.size() == 3 && !ui::GlobMatch(cmd.words[2], text)) {
            std::cerr << "uidriver: the message box reads \"" << text << "\", not \"" << cmd.words[2] << "\"\n";
            return false;
        }
        Print(text);
        return ui::AnswerMessageBox(box, cmd.words[1]);
    }
};

// Splits a script line into words: blanks separate, double quotes group,
// backslash escapes a quote or a backslash inside quotes.
std::vector<std::string> SplitLine(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char ch = line[i];
        if (quoted) {
            if (ch == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) word += line[++i];
            else if (ch == '"') quoted = false;
            else word += ch;
        } else if (ch == '"') {
            quoted = inWord = true;
        } else if (ch == ' ' || ch == '\t' || ch == '\r') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += ch;
            inWord = true;
        }
    }
    if (quoted) throw UsageError{"unclosed quote"};
    if (inWord) words.push_back(word);
    return words;
}

bool RunOne(const std::vector<std::string>& args)
{
    Command c = Parse(args);
    bool ok = Runner(c).Run();
    if (!ok) std::cerr << "uidriver: " << c.words[0] << ": " << ui::LastError() << "\n";
    return ok;
}

int RunScript(const std::string& name)
{
    std::ifstream file;
    std::istream* in = &std::cin;
    if (name != "-") {
        file.open(name);
        if (!file) {
            std::cerr << "uidriver: cannot read " << name << "\n";
            return 2;
        }
        in = &file;
    }
    std::string line;
    for (int number = 1; std::getline(*in, line); ++number) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        try {
            if (!RunOne(SplitLine(line))) {
                std::cerr << "uidriver: stopped at line " << number << ": " << line << "\n";
                return 1;
            }
        } catch (const UsageError& e) {
            std::cerr << "uidriver: line " << number << ": " << e.message << "\n";
            return 2;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << Usage;
        return args.empty() ? 2 : 0;
    }
    try {
        if (args[0] == "run") {
            if (args.size() != 2) throw UsageError{"run takes one file"};
            return RunScript(args[1]);
        }
        return RunOne(args) ? 0 : 1;
    } catch (const UsageError& e) {
        std::cerr << "uidriver: " << e.message << "\n" << Usage;
        return 2;
    }
}
