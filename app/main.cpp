// main.cpp -- the show's executable: the GUI entry arguments, then runDemo.
#include "app/shell.h"

int main()
{
    char commandLine[] = "";
    return runDemo(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
}
