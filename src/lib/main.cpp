/*
 * Hands the whole run to shell_main, which never returns.
 */
#include <quillory/shell/shell.h>

int main() { quillory::shell::shell_main(); }
