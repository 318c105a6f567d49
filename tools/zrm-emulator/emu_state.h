// zrm-emulator: manufacturers, customers and manufacturer aliases kept as state
// for the length of the run.
#ifndef ZRM_EMU_STATE_H
#define ZRM_EMU_STATE_H

#include <string>
#include <utility>
#include <vector>

struct EmuAnswer {
    int status = 200;
    std::string body;
    std::string type = "application/json";
};

// The state at start and after every reset: manufacturer rows, alias rows
// "guid|customerId|mcode|name" and customers {name, guid}.
void emu_state_seed(const std::vector<std::string> &manufacturers,
                    const std::vector<std::string> &aliases,
                    const std::vector<std::pair<std::string, std::string>> &customers);
void emu_state_reset();

// Answers the stateful paths (rest: the path behind the service prefix); false
// leaves the request to the catalogue's routes.
bool emu_state_answer(const std::string &method, const std::string &rest, const std::string &body,
                      EmuAnswer &out);

#endif
