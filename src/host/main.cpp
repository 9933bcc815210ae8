/*
 * Passes the program's arguments to NSApplicationMain() and returns its result as the exit code.
 */
#include "host/ns_application_main.h"

int main(int argc, char *argv[])
{
    return NSApplicationMain(argc, argv);
}
