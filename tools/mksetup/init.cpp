// init: see init.h.
#include "init.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "setupkeys.h"
#include "strings.h"

namespace fs = std::filesystem;

namespace {

// A value as the key/value format writes it (backslashes doubled, "=" as \x3d).
std::string Escaped(const std::string& value)
{
    // The STRING class does the escaping, asked here to handle "=", "{" and "}"; the result comes
    // back as a std::string.
    return static_cast<const char*>(STRING(value.c_str()).Escape("={}"));
}

std::string Line(const std::string& key, const std::string& value) { return key + "=" + Escaped(value) + "\n"; }

// Paths are written with backslashes, as setup.cfg values use them.
std::string Windows(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The programs at the top of the product: each gets a shortcut, the first
// is offered for the desktop.
std::string Shortcuts(const fs::path& product)
{
    std::vector<std::string> programs;
    std::error_code ec;
    // Only the product's top level is read; an error ends the walk with what was found so far.
    for (fs::directory_iterator it(product, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().u8string(), ext = it->path().extension().u8string();
        // The extension is compared without case, so "TOOL.EXE" counts.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (it->is_regular_file(ec) && ext == ".exe")
            programs.push_back(name);
    }
    // Sorted so the list and the desktop choice do not depend on directory order.
    std::sort(programs.begin(), programs.end());
    std::string list;
    for (const std::string& p : programs)
        list += (list.empty() ? "" : "|") + fs::u8path(p).stem().u8string() + ";" + (list.empty() ? "*" : "") + p;
    return list;
}

} // namespace

std::string DescribeProduct(const std::string& productFolder, const std::string& descriptionFolder)
{
    // Made absolute so a "." or relative argument still yields a folder name and a relative path.
    const fs::path product = fs::absolute(fs::u8path(productFolder));
    std::error_code ec;
    fs::path relative = fs::relative(product, fs::absolute(fs::u8path(descriptionFolder.empty() ? "." : descriptionFolder)), ec);
    std::string name = product.filename().u8string();
    // A path ending in a separator has an empty filename; the last named folder is used instead.
    if (name.empty())
        name = product.parent_path().filename().u8string();
    std::string key = name;
    // Only letters and digits remain for IniKey: "My Tool-2" gives "MyTool2"; when nothing is
    // left, "Product" is used.
    key.erase(std::remove_if(key.begin(), key.end(), [](unsigned char c) { return !std::isalnum(c); }), key.end());

    std::string text =
        "; mksetup description of " + name + ". Build the setup folder with\n"
        ";   mksetup build DESCRIPTION OUTDIR [--program FOLDER-OF-SETUP.EXE]\n"
        "; One key=value a line, as in setup.cfg: a backslash is written twice.\n"
        "; Lines starting with ; are remarks. Remove the ; of a key to use it.\n"
        ";\n"
        "; Where the files come from (paths relative to this file's folder):\n"
        "; SourceFolder: the folder the other paths start from.\n"
        "; ProductFolder: the files installed into the destination (setup.fil).\n"
        "; CustomFolder: files extracted after them (custom.fil).\n"
        "; SetupProgram: the folder of setup.exe and its language libraries.\n"
        "; LicenceFiles: LICENSE.TXT, LIZENZ.TXT, LICENSEFR.TXT, copied into the setup folder.\n"
        "; Advertise: the advertisement file, copied into the setup folder.\n"
        "; CopyToDest: further files copied into the destination; setup.exe and\n"
        ";   its libraries are added by mksetup.\n";
    text += Line("SourceFolder", ".");
    // A folder elsewhere is named whole: "..\\..\\..\\srv\\x" helps nobody.
    bool nearby = !ec && !relative.empty() && relative.begin()->u8string() != "..";
    // A product in "app" beside the description is written "app"; when the relative path could not
    // be made, the absolute path is used.
    text += Line("ProductFolder", Windows(nearby ? relative.u8string() : product.u8string()));
    // The other description keys are written as remarks for the user to enable.
    text += "; CustomFolder=\n; SetupProgram=\n; LicenceFiles=LICENSE.TXT\n\n";
    text += "; The installer's keys (setup.cfg). Keys may have language variants:\n"
            "; WelcomeMsg.ger is used instead of WelcomeMsg in German (.eng .ger .fre .hun).\n";
    size_t count = 0;
    const SETUPKEY* keys = SetupConfigKeys(&count);
    std::string shortcuts = Shortcuts(product);
    // One remark per installer key with its meaning; keys derived from the product get a live
    // line, the rest a remarked line with their default.
    for (size_t i = 0; i < count; ++i) {
        const std::string k = keys[i].Name;
        std::string value;
        // Example: product "My Tool" gives AppName and StartmenuName "My Tool", InstallPath "\My
        // Tool" and IniKey "MyTool".
        if (k == "AppName" || k == "StartmenuName")
            value = name;
        else if (k == "AppVersion")
            value = "1.0";
        else if (k == "IniKey")
            value = key.empty() ? "Product" : key;
        else if (k == "InstallPath")
            value = "\\" + name;
        else if (k == "StartmenuOpts")
            value = shortcuts;
        // The default is shown only when it is non-null and non-empty.
        text += "\n; " + k + ": " + keys[i].Meaning + (keys[i].Default && *keys[i].Default ? std::string(" (default ") + keys[i].Default + ")" : "") + "\n";
        if (!value.empty())
            text += Line(k, value);
        else
            text += "; " + Line(k, keys[i].Default ? keys[i].Default : "");
    }
    return text;
}
