// kvr-cli commands of the legacy part and package searches.
#ifndef KVR_CLI_LEGACY_H
#define KVR_CLI_LEGACY_H

// Usage lines of these commands.
void kvr_cli_legacy_usage();
// Runs the command; -1 when the name is not one of these commands.
int kvr_cli_legacy_command(const char *name, int argc, char **argv);

#endif
