// Helpers shared by the value-store modules; not part of the exported API.
#pragma once
#include <string>

#include "datamodel/mib_operation.h"

// Appends child to parent's children and, for an instance, sorts them again
// so that instances stand in ascending order of number.
void mib_append_child(ObjNode *parent, ObjNode *child);
void mib_sort_children(ObjNode *parent);

// Frees a node's parameters and children; the record itself stays.
void mib_clear_node(ObjNode *node);

// The whole path of a node, ending in ".", however long or deep: for
// messages about names that the store refuses.
std::string mib_node_path(const ObjNode *node);

// Logs a name that does not fit the store, with its whole path.
void mib_log_long_name(const std::string &path);

// True when the definition tree holds the path (parameter, or object for a
// path ending in "."). Takes the definition tree's reader lock.
bool mib_definition_lookup(const char *path);

// Writes value (at most 1023 characters) into a node: inline when it fits,
// else as a long value. 0, or -1 when the long-value block cannot be had.
int mib_param_write(ParamNode *p, const char *value);
