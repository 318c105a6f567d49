// kvr-cli commands of content creation, part status, metadata, geometry,
// packages by name, extended part search and new GUIDs.
#ifndef KVR_CLI_CONTENT_H
#define KVR_CLI_CONTENT_H

#include "kvr/kvr_records.h"

// Usage lines of these commands.
void kvr_cli_content_usage();
// Runs the command; -1 when the name is not one of these commands.
int kvr_cli_content_command(const char *name, int argc, char **argv);

// Filter arguments CATEGORY:NAME:PREDICATE:VALUE[:VALUE2] (main.cpp): the
// count, or -1 after a message; *filters is released with delete[].
int kvr_cli_parse_filters(int argc, char **argv, kvr_filter_t **filters);

#endif
