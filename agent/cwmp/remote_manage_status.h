// What the gateway's other processes may learn of the agent's dealings with
// the ACS: the last inform outcome and the last connection-request outcome,
// in memory, in the marker /var/inform_success and in /var/hgstatus.
#pragma once

#define ACS_IP_SIZE 48

#ifdef __cplusplus
extern "C" {
#endif

// Last outcomes, each replaced whole by one writer at a time (atomic word).
extern int informStatus;   // -1, 0, 2, 4, 7, 8, 9 or 10
extern int connReqStatus;  // 0 nothing yet, 1 rejected, 2 accepted

// Outcome handlers; they set the in-memory status and the marker only.
void noAcsURLEventHandle(void);
void AcsURLDnsParseFailedEventHandle(void);
void noCpeIPEventHandle(void);
void commFailedEventHandle(void);
void informFailedEventHandle(void);
void informSucceedEventHandle(void);
void ReverseConnFailedEventHandle(void);
void ReverseConnSucceedEventHandle(void);

// 11 when the management WAN has an address, 2 when it has none (the marker
// is then removed), -1 when the WAN manager cannot tell.
int wanConnConfigCheck(void);

int getInformStatus(void);
int getConnReqStatus(void);
// Copies the ACS address text into buffer (ACS_IP_SIZE bytes).
void getFarAcsIp(char *buffer);

// Removes /var/inform_success when present.
void remove_inform_success(void);

// /var/hgstatus as the places that reach each outcome write it: "informstatus"
// as decimal text, followed by "handlestatus" "0" when with_handlestatus is
// set; "connectionrequeststatus". 0, or -1 when the store refused a write.
int write_hgstatus_inform(int status, int with_handlestatus);
int write_hgstatus_conn_req(int status);

#ifdef __cplusplus
}
#endif
