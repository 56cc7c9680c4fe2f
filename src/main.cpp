// Korvalin: navigation for a small river vessel.

#include "ui/window_shell.h"

int main() {
    return korvalin::run_program();
}
