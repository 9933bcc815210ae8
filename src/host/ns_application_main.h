#pragma once

// Stands in for the platform's application main: creates the application, loads the
// main interface, runs the event loop and returns its exit code.
int NSApplicationMain(int argc, char *argv[]);
