// main.cpp -- the show's executable: the GUI entry arguments, then runDemo. data/ is read
// relative to the current directory.
#include "app/shell.h"

int main()
{
    char commandLine[] = "";
    return runDemo(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
}
