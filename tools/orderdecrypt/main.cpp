// orderdecrypt: prints the order text of an encrypted order mail.
//
//   orderdecrypt (-k KEYFILE | -l LANGUAGELIBRARY) [-o OUTPUT] [INPUT]
//
// INPUT (default: standard input) is a received order mail, the "order.skf"
// attachment saved from one, or the armoured text alone. The key is the text
// of the key file (without its final line end), or string 3178 of a language
// library of the setup program (setupenglish.dll and the others; all hold the
// same key). The order text goes to OUTPUT or to standard output, byte for
// byte as the customer saw it (CR LF line ends, form feeds between pages).
//
// Exit codes: 0 done, 1 wrong usage, 2 a file cannot be read or written or
// holds no usable key, 3 no envelope or a damaged one (or a mail whose text
// and attachment hold different orders), 4 the key does not open the envelope.
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "ordermail.h"
#include "peresource.h"

namespace {

const int KEY_STRING = 3178;

enum { DONE = 0, USAGE = 1, FILEERROR = 2, NOENVELOPE = 3, WRONGKEY = 4 };

bool ReadAll(FILE* file, std::string& bytes)
{
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    return !ferror(file);
}

bool ReadFile(const char* name, std::string& bytes)
{
    FILE* file = fopen(name, "rb");
    if (file == nullptr)
        return false;
    bool ok = ReadAll(file, bytes);
    fclose(file);
    return ok;
}

int Usage()
{
    fputs("usage: orderdecrypt (-k KEYFILE | -l LANGUAGELIBRARY) [-o OUTPUT] [INPUT]\n"
          "  INPUT: an order mail, its order.skf attachment or the armoured text (default: standard input)\n"
          "  -k, --key-file FILE            the key is the file's text (without a final line end)\n"
          "  -l, --language-library FILE    the key is string 3178 of a setup language library\n"
          "  -o, --output FILE              write the order text there instead of standard output\n",
          stderr);
    return USAGE;
}

struct OPTIONS {
    const char* keyFile = nullptr;
    const char* library = nullptr;
    const char* output = nullptr;
    const char* input = nullptr;
};

bool Is(const char* arg, const char* shortName, const char* longName)
{
    return strcmp(arg, shortName) == 0 || strcmp(arg, longName) == 0;
}

bool ParseOptions(int argc, char** argv, OPTIONS& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char** value = Is(arg, "-k", "--key-file")           ? &options.keyFile
                             : Is(arg, "-l", "--language-library") ? &options.library
                             : Is(arg, "-o", "--output")           ? &options.output
                                                                   : nullptr;
        if (value != nullptr) {
            if (i + 1 >= argc)
                return false;
            *value = argv[++i];
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return false;
        } else if (options.input == nullptr) {
            options.input = arg;
        } else {
            return false;
        }
    }
    return (options.keyFile != nullptr) != (options.library != nullptr);
}

int ReadKey(const OPTIONS& options, std::string& key)
{
    const char* name = options.keyFile ? options.keyFile : options.library;
    std::string bytes;
    if (!ReadFile(name, bytes)) {
        fprintf(stderr, "orderdecrypt: cannot read %s\n", name);
        return FILEERROR;
    }
    if (options.keyFile) {
        // An editor ends the file with a line end that is not part of the key.
        while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
            bytes.pop_back();
        key = bytes;
    } else {
        std::string error;
        if (!PeStringResource(bytes, KEY_STRING, key, error)) {
            fprintf(stderr, "orderdecrypt: %s: %s\n", name, error.c_str());
            return FILEERROR;
        }
    }
    std::string problem = KeyProblem(key);
    if (!problem.empty()) {
        fprintf(stderr, "orderdecrypt: the key in %s %s\n", name, problem.c_str());
        return FILEERROR;
    }
    return DONE;
}

int WriteOrder(const char* output, const std::string& order)
{
    FILE* file = stdout;
    if (output != nullptr)
        file = fopen(output, "wb");
#ifdef _WIN32
    else
        _setmode(_fileno(stdout), _O_BINARY);   // keep CR LF as they are
#endif
    if (file == nullptr) {
        fprintf(stderr, "orderdecrypt: cannot write %s\n", output);
        return FILEERROR;
    }
    bool ok = fwrite(order.data(), 1, order.size(), file) == order.size();
    ok = (file == stdout ? fflush(file) : fclose(file)) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "orderdecrypt: cannot write %s\n", output ? output : "the order text");
        return FILEERROR;
    }
    return DONE;
}

} // namespace

int main(int argc, char** argv)
{
    OPTIONS options;
    if (!ParseOptions(argc, argv, options))
        return Usage();
    std::string key, input, order, error;
    int rc = ReadKey(options, key);
    if (rc != DONE)
        return rc;
    if (options.input == nullptr || strcmp(options.input, "-") == 0) {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        if (!ReadAll(stdin, input)) {
            fputs("orderdecrypt: cannot read standard input\n", stderr);
            return FILEERROR;
        }
    } else if (!ReadFile(options.input, input)) {
        fprintf(stderr, "orderdecrypt: cannot read %s\n", options.input);
        return FILEERROR;
    }
    if (!OrderFromMail(input, key, order, error)) {
        fprintf(stderr, "orderdecrypt: %s\n", error.c_str());
        return error.find("the key does not open") != std::string::npos ? WRONGKEY : NOENVELOPE;
    }
    return WriteOrder(options.output, order);
}
