// Korvalin: navigation for a small river vessel.

#include "app/window_shell_ui.h"

int main() {
    return korvalin::run_program();
}
