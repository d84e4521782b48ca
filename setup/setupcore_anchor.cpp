// Keeps the setupcore archive non-empty while the program has only Win32 units.
namespace setupcore { int anchor = 0; }
