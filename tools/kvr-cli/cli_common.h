// Helpers the kvr-cli command files share.
#ifndef KVR_CLI_COMMON_H
#define KVR_CLI_COMMON_H

#include <cstdio>

#include "kvr/kvr_wsa.h"

namespace kvr_cli {

// Runs op between the library's initialisation and its release; the process
// status, 0 or 1.
inline int with_library(int (*op)(int, char **), int argc, char **argv)
{
    int st = kvr__wsa_init(nullptr);
    if (st != 0) {
        printf("kvr__wsa_init failed: %d\n", st);
        return 1;
    }
    st = op(argc, argv);
    kvr__wsa_close();
    return st == 0 ? 0 : 1;
}

}  // namespace kvr_cli

#endif
