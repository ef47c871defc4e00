// Outgoing SOAP documents: the document root, the CWMP envelope parts, the
// CWMP fault table and fault builders, and the xsd:dateTime conversions.
#pragma once
#include <mxml.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct cwmp_fault {
    int fault_code;
    char fault_string[260];
};

#define CWMP_FAULT_ROWS 18
extern const struct cwmp_fault cwmp_fault_table[CWMP_FAULT_ROWS];

// The document being built for the current session (root "?xml").
extern mxml_node_t *xmlroot;
// CWMP header state shared with the SOAP parser and the CPE's own requests.
extern short have_soap_head;
extern char header_id_val[257];
extern short cpe_no_more_req_val;

mxml_node_t *gen_xml_header(void);
mxml_node_t *gen_env(mxml_node_t *parent);
mxml_node_t *gen_soap_header(mxml_node_t *envelope);
mxml_node_t *gen_soap_body(mxml_node_t *envelope);
mxml_node_t *gen_method_name(const char *name, mxml_node_t *body);
mxml_node_t *gen_soap_frame(const char *name);

int fault_search(const struct cwmp_fault *table, int rows, int code);
mxml_node_t *gen_soap_fault(mxml_node_t *body);
mxml_node_t *gen_cwmp_fault(mxml_node_t *detail, int code, const char *method);
mxml_node_t *gen_soap_fault_frame(mxml_node_t *root, const char *method, int code);
mxml_node_t *gen_para_fault(mxml_node_t *fault, const char *method, const char *param_name,
                            int code);
// out holds at least 260 bytes.
int get_fault_string(int code, char *out);

// UTC "%Y-%m-%dT%T" into out[20]; 0 or -1.
int format_time(int64_t seconds, char *out);
// Seconds since 1970 of a "%Y-%m-%dT%T" text (anything after the seconds
// ignored, taken as UTC), wrapped to 32 bits; -1 when the text does not match.
int32_t strtimetosec(const char *text);

#ifdef __cplusplus
}
#endif
