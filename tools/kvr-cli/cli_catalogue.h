// kvr-cli commands of the manufacturers list, customers, manufacturer aliases
// and temporary parts.
#ifndef KVR_CLI_CATALOGUE_H
#define KVR_CLI_CATALOGUE_H

// Lines of the usage text for these commands.
extern const char kCatalogueUsage[];

int cmd_manufacturers(int argc, char **argv);
int cmd_customer_id(int argc, char **argv);
int cmd_aliases(int argc, char **argv);
int cmd_alias_add(int argc, char **argv);
int cmd_alias_update(int argc, char **argv);
int cmd_alias_remove(int argc, char **argv);
int cmd_alias_check(int argc, char **argv);
int cmd_upload_aliases(int argc, char **argv);
int cmd_temporary_by_part(int argc, char **argv);
int cmd_temporary_by_package(int argc, char **argv);

#endif
