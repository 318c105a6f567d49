/*
 * The reset of the process-wide state (kvr/wsa/wsa_state.h) on its own, so
 * that test guards that only reset it do not depend on the state's layout.
 */
#ifndef KVR_WSA_STATE_RESET_H
#define KVR_WSA_STATE_RESET_H

/* Resets every flag and descriptor to the state after loading (tests). */
void kvr_wsa_reset_state(void);

#endif /* KVR_WSA_STATE_RESET_H */
