// kvr-cli commands of the connection status and of the validations; each
// initialises the library, runs its operation, releases the library and
// returns the process status (0 or 1).
#ifndef KVR_CLI_VALIDATION_H
#define KVR_CLI_VALIDATION_H

int kvr_cli_status(int argc, char **argv);
int kvr_cli_validate_bom(int argc, char **argv);
int kvr_cli_validate_manufacturers(int argc, char **argv);
int kvr_cli_parts_by_cpn(int argc, char **argv);
int kvr_cli_cpn_in_use(int argc, char **argv);

#endif
