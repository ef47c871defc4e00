// The generic implementation behind every exported function of the simulated
// device library; the generated wrappers pick one by the function's kind.
#pragma once

namespace sarnic {

// Parameter function. type: s, d, B (text of at most max_len characters) or
// b, i, u (a 32-bit number).
int param(const char *func, char type, int max_len, int op, void *value, int *locate);
// A table as param.xml defines it, for what its object function keeps beyond
// its own instance list.
struct table {
    const char *path;          // "InternetGatewayDevice.WANDevice.{}.WANConnectionDevice."
    const char *counter_path;  // its count in the parent object, or ""
    const char *const *beneath;  // functions of everything below an instance, null-ended
};

// Object function of a table; list is the name its instances are listed by.
int object(const char *func, const char *list, const table *t, int op, int *instance, int *locate,
           int max);
int listing(const char *func, int *numbers, int *locate, int count);
// A table's count in its parent object (a "...NumberOfEntries" parameter
// function): a get answers how many instances the table has under the
// numbers of the objects above it, from the first of lists (null-ended: the
// models that share the function name the listing differently) that the
// device keeps; anything else is an ordinary parameter call.
int count(const char *func, const char *const *lists, const table *t, int op, void *value, int *locate);

// Library-group functions.
int action(const char *func, const char *role);
int text(const char *func, void *buffer, int size);
int slots(const char *func, void *buffer, int count, int size);
int buffer_init(const char *func, int size, int flag);
int send_buffer(const char *func, char *data, int length);
int parse_image(const char *func, char *memory, int length, int kind);
int write_stream(const char *func, char *memory, int length, const char *name);
int flash_write(const char *func, const char *what, char *memory, int length);
int upload(const char *func, const char *what, char *buffer, int size, int *length);
int sys_cmd(const char *func, const char *command);

}  // namespace sarnic
