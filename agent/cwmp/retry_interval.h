// The wait before the next session after a failed attempt: random within a
// 6-second window, 10 s longer for every ten failures, at most 153..158 s.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Seconds that check_event waits while "M RETRY CONNECT" is queued.
extern int retry_interval;

// A whole number of seconds in low..high (high + 1 in the one draw that hits
// the generator's top value).
int random_interval(int low, int high);
// After a failed attempt: counts it in inform_retry, computes retry_interval,
// queues "M RETRY CONNECT" and posts SEM_INFORM; 0.
int post_retry(void);
// After a 401 challenge: retry in 1 s without counting a failure; 0.
int post_auth_retry(void);

#ifdef __cplusplus
}
#endif
