// appstate: see appstate.h. Plain storage, written once at start-up before
// other threads run, so it needs no lock.
#include "appstate.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<int> language{9};
char title[256] = "Torvo Application";
} // namespace

int AppLanguage() { return language.load(); }

void SetAppLanguage(int number) { language.store(number); }

const char* AppTitle() { return title; }

void SetAppTitle(const char* text)
{
    if (text == nullptr)
        text = "";
    std::strncpy(title, text, sizeof(title) - 1);
    title[sizeof(title) - 1] = '\0';
}
