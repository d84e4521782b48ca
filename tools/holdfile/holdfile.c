/* holdfile: holds a file open without sharing it, as a running program holds
   its own files, so that tests meet a file in use. Used by the tests only.

   holdfile <file> [seconds]

   Opens the file for reading with no sharing at all and keeps it open for
   the given time (default 120 s) or until the process is ended. Prints
   "held" once the file is held, "failed <error>" when it cannot be opened. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: holdfile <file> [seconds]\n");
        return 2;
    }
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        printf("failed %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    Sleep((DWORD)(argc > 2 ? atoi(argv[2]) : 120) * 1000);
    CloseHandle(file);
    return 0;
}
