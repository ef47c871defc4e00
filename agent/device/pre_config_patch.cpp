/*
 * Brings the live parameter tree up to date from an XML patch of numbered versions, once per run.
 * The file is parsed and checked, its version numbers are collected, and from the first one newer
 * than the stored number a list of object trees is built, one per version. Each tree is then
 * flattened into a list of paths, and the paths that name a parameter are written to the live tree
 * under cpe_mib_tree_lock. The store is saved before the patch files are cleaned up, and a failure
 * on the way to the list leads straight to the clean-up.
 */
#include "device/pre_config_patch.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "datamodel/mib_defs.h"
#include "datamodel/mib_save_xml.h"
#include "datamodel/mib_xml_parse_to_objtree.h"
#include "device/boot_version_control.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "patch";
const char kPatchFile[] = "/qvconf/tr069/qvconf/tr069_pre_config_sp.xml";
// Holds the number the patch is compared with. After a failed run it is renamed to the name below;
// after a successful one it is deleted.
const char kVersionOld[] = "/qvconf/tr069/qvconf/tr069_pre_config_sp_version_old";
const char kVersionFile[] = "/qvconf/tr069/qvconf/tr069_pre_config_sp_version";
const char kVersionKey[] = "PRE_CONFIG_SP_VERSION";
// A version is found again by the text of its number: longer texts never match.
const size_t kVersionTextMax = 14;
// Size of the pairs array in read_tr069_pre_config_version; a fourth line ends the reading with a
// log entry, and the first three still count.
const int kVersionLinesMax = 3;

// The element names a patch may hold, with the attribute each needs.
struct patch_element {
    const char *name;
    const char *attr;
};
// A null attribute means that the element needs none; an element name outside this table makes the
// whole patch invalid.
const patch_element kPatchElements[] = {
    {"patch", nullptr}, {"version", "value"}, {"obj", "name"}, {"instance", "id"}, {"param", "name"},
};

const patch_element *patch_element_of(const char *name) {
    for (const patch_element &e : kPatchElements)
        if (strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A trailing dot marks an object path: "A.B." gives true, "A.B.C" false. The length test keeps an
// empty path from being read before its start.
bool ends_with_dot(const char *path) {
    const size_t n = strlen(path);
    return n > 0 && path[n - 1] == '.';
}

// Looks the element up in the table and then demands its attribute, present and not empty. The -1
// is passed up by check_patch_xmlnode, so one bad element rejects the patch before anything is
// applied.
int check_element(mxml_node_t *n) {
    const char *name = mxmlGetElement(n);
    const patch_element *e = patch_element_of(name);
    if (e == nullptr) {
        LOG(kMod, 4, "invalid element name = %s \n", name);
        return -1;
    }
    if (e->attr == nullptr) return 0;
    const char *value = mxmlElementGetAttr(n, e->attr);
    // "obj" and "param" share the attribute "name", so this one test picks the log text for both.
    const bool named = strcmp(e->attr, "name") == 0;
    if (value == nullptr) {
        if (named) LOG(kMod, 4, "obj or param attr_value is NULL\n");
        else if (strcmp(e->name, "version") == 0) LOG(kMod, 4, "version attr_value is NULL\n");
        else LOG(kMod, 4, "instance attr_value id is NULL\n");
        return -1;
    }
    if (value[0] == '\0') {
        if (named) LOG(kMod, 4, "obj or param attr_value value strlen is 0\n");
        return -1;
    }
    return 0;
}

void append_entry(patch_param_node **tail, patch_param_node *entry) {
    (*tail)->next = entry;
    *tail = entry;
}

// The file's first node as a load without a holder gives it: an XML
// declaration holds everything that follows it.
mxml_node_t *document_top(mxml_node_t *holder) {
    mxml_node_t *top = mxmlGetFirstChild(holder);
    const char *name = top != nullptr ? mxmlGetElement(top) : nullptr;
    // Without a declaration the first node is already the top. With one, as in "?xml" followed by
    // "patch", the loop below moves each later sibling under the declaration in its old order, so
    // that a walk below top reaches them.
    if (name == nullptr || name[0] != '?') return top;
    while (mxml_node_t *next = mxmlGetNextSibling(top)) mxmlAdd(top, MXML_ADD_AFTER, MXML_ADD_TO_PARENT, next);
    return top;
}

}  // namespace

// The walk starts below top, so top itself is not checked. It stops at the first element that
// fails.
extern "C" int check_patch_xmlnode(mxml_node_t *top) {
    for (mxml_node_t *n = mxmlWalkNext(top, top, MXML_DESCEND); n != nullptr;
         n = mxmlWalkNext(n, top, MXML_DESCEND)) {
        // Nodes that are not elements, such as text between the tags, have no name to check.
        if (mxmlGetType(n) != MXML_ELEMENT || mxmlGetElement(n) == nullptr) continue;
        if (check_element(n) != 0) return -1;
    }
    return 0;
}

// Null means either that no version was found or that memory ran out; count is 0 in both cases,
// and the loader treats them alike. The caller frees the array.
extern "C" int64_t *get_patch_version_array_from_xmlnode(mxml_node_t *top, int *count) {
    *count = 0;
    int64_t *versions = nullptr;
    for (mxml_node_t *n = mxmlFindElement(top, top, "version", nullptr, nullptr, MXML_DESCEND);
         n != nullptr; n = mxmlFindElement(n, top, "version", nullptr, nullptr, MXML_DESCEND)) {
        const char *value = mxmlElementGetAttr(n, "value");
        if (value == nullptr) continue;
        // The new pointer is kept apart because a failed realloc leaves the old array allocated,
        // and it must still be freed.
        int64_t *grown = static_cast<int64_t *>(realloc(versions, sizeof(int64_t) * (*count + 1)));
        if (grown == nullptr) {
            free(versions);
            *count = 0;
            return nullptr;
        }
        versions = grown;
        // Text that does not start with a number gives 0, and digits followed by other text give
        // just the number.
        versions[(*count)++] = strtoll(value, nullptr, 10);
    }
    return versions;
}

// A missing file counts as version 0, which makes each positive version in the patch a new one. An
// unreadable file or line gives -1, and the caller then refuses the patch rather than guess where
// to start.
extern "C" int64_t read_tr069_pre_config_version(void) {
    const std::string path = gw_path(kVersionOld);
    if (!file_exists(path)) {
        LOG(kMod, 4, "patch file %s not exist\n", path.c_str());
        return 0;
    }
    FILE *fp = fopen(path.c_str(), "re");
    if (fp == nullptr) {
        LOG(kMod, 1, "open %s failed!\n", path.c_str());
        return -1;
    }
    boot_param_pair pairs[kVersionLinesMax];
    int n = 0;
    char line[256];
    while (fgets(line, sizeof line, fp) != nullptr) {
        if (line[0] == '\0') continue;
        if (n == kVersionLinesMax) {
            LOG(kMod, 4, "There are too many Paras!\n");
            break;
        }
        // Cleared first, so that a name or value the parser leaves alone reads as empty.
        memset(&pairs[n], 0, sizeof pairs[n]);
        if (getBootParaKeyValue(line, &pairs[n]) != 0) {
            LOG(kMod, 1, "get boot param failed!\n");
            fclose(fp);
            return -1;
        }
        ++n;
    }
    fclose(fp);
    int64_t version = 0;
    bool found = false;
    for (int i = 0; i < n; ++i) {
        // The first line with the key decides; a repeated key is passed over silently. If no line
        // has the key, the version stays 0.
        if (!found && strcmp(pairs[i].name, kVersionKey) == 0) {
            version = strtoll(pairs[i].value, nullptr, 10);
            found = true;
        } else if (strcmp(pairs[i].name, kVersionKey) != 0) {
            LOG(kMod, 4, "don't read other params\n");
        }
    }
    LOG(kMod, 4, "current patch version = %lld\n", static_cast<long long>(version));
    return version;
}

// The zeroed memory gives a node with no successor and an object with no name, parameters or
// children. The empty name is what lets get_config_from_patch_mib pass over the list's first node.
extern "C" patch_node *patch_node_list_init(void) {
    patch_node *head = static_cast<patch_node *>(calloc(1, sizeof(patch_node)));
    if (head == nullptr) return nullptr;
    head->obj = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
    if (head->obj == nullptr) {
        free(head);
        return nullptr;
    }
    return head;
}

extern "C" void patch_node_list_free(patch_node *list) {
    while (list != nullptr) {
        // Read before the node is freed, since the link lives inside it.
        patch_node *next = list->next;
        freeObjTree(list->obj);
        free(list);
        list = next;
    }
}

// Picks the starting version and turns it and its later siblings into trees. With 5 stored and
// versions 3, 7 and 9 in the file, 3 is passed over, 7 is the start, and 7 and 9 are both taken.
// The siblings are not compared with the stored number again, so the file has to list its versions
// in ascending order.
extern "C" patch_node *create_tr069_patch_linklist(mxml_node_t *top, const int64_t *versions,
                                                    int count) {
    const int64_t stored = read_tr069_pre_config_version();
    if (stored == -1) {
        LOG(kMod, 1, "patch version is invalid\n");
        return nullptr;
    }
    patch_node *head = patch_node_list_init();
    if (head == nullptr) {
        LOG(kMod, 1, "init patch node list failed\n");
        return nullptr;
    }
    mxml_node_t *start = nullptr;
    for (int i = 0; i < count && start == nullptr; ++i) {
        if (versions[i] <= stored) continue;
        char text[32];
        // The number is turned back into text to find its element, so only the plain decimal form
        // matches: "007" is read as 7, looked up as "7" and not found, and the loop tries the next
        // version.
        snprintf(text, sizeof text, "%lld", static_cast<long long>(versions[i]));
        if (strlen(text) > kVersionTextMax) continue;
        start = mxmlFindElement(top, top, "version", "value", text, MXML_DESCEND);
    }
    patch_node *tail = head;
    // When nothing is newer, start is null and the list is just its empty first node. That is a
    // success with nothing to apply, not an error.
    for (mxml_node_t *v = start; v != nullptr; v = mxmlGetNextSibling(v)) {
        // Takes the first obj at any depth below the sibling; a sibling without one adds no node.
        mxml_node_t *obj = mxmlFindElement(v, v, "obj", nullptr, nullptr, MXML_DESCEND);
        if (obj == nullptr) {
            LOG(kMod, 4, "get obj in xml node failed\n");
            continue;
        }
        patch_node *node = patch_node_list_init();
        if (node == nullptr) {
            LOG(kMod, 1, "init temp patch node list failed\n");
            patch_node_list_free(head);
            return nullptr;
        }
        // Linked in before it is filled, so that freeing from head also releases this node if
        // building its tree fails.
        tail->next = node;
        tail = node;
        if (createObjectTreeFromXMLNode(node->obj, obj) != 0) {
            LOG(kMod, 1, "createObjectTreeFromXMLNode failed\n");
            patch_node_list_free(head);
            return nullptr;
        }
    }
    return head;
}

extern "C" patch_node *load_tr069_pre_config_patch(const char *path) {
    FILE *fp = fopen(path, "re");
    if (fp == nullptr) {
        LOG(kMod, 4, "open %s file failed\n", path);
        LOG(kMod, 1, "load_mib_file_to_xml_node failed\n");
        return nullptr;
    }
    // The library leaves the nodes of a malformed file under the holder,
    // which goes with them.
    mxml_node_t *holder = mxmlNewElement(MXML_NO_PARENT, "patch");
    mxml_node_t *top = nullptr;
    if (holder != nullptr && Load_cpe_mib_file_to_memory(holder, fp, MXML_NO_CALLBACK) != nullptr)
        top = document_top(holder);
    fclose(fp);
    // Reached with a null holder too, which mxmlDelete accepts.
    if (top == nullptr) {
        mxmlDelete(holder);
        LOG(kMod, 1, "load %s file failed\n", path);
        LOG(kMod, 1, "load_mib_file_to_xml_node failed\n");
        return nullptr;
    }
    patch_node *list = nullptr;
    int count = 0;
    int64_t *versions = nullptr;
    if (check_patch_xmlnode(top) != 0) {
        LOG(kMod, 1, "check mxml_tree xml failed \n");
    } else if ((versions = get_patch_version_array_from_xmlnode(top, &count)) == nullptr) {
        LOG(kMod, 1, "no patch version in xml node\n");
    } else {
        list = create_tr069_patch_linklist(top, versions, count);
    }
    free(versions);
    // The list is used after this point, so its trees must not point into the XML nodes.
    mxmlDelete(holder);
    if (list == nullptr) LOG(kMod, 1, "create_tr069_patch_linklist failed\n");
    return list;
}

extern "C" patch_node *get_cpe_patch_mib_objnode(void) {
    patch_node *list = load_tr069_pre_config_patch(gw_path(kPatchFile).c_str());
    if (list == nullptr) LOG(kMod, 1, "patch_node null\n");
    return list;
}

// One object and everything below it, in pre-order: the object, its
// parameters, then its children.
extern "C" int get_param_from_patch_mib(ObjNode *obj, patch_param_node **tail) {
    char objpath[MIB_PATH_SIZE];
    int len = 0;
    // An object whose path cannot be built is left out with everything below it, but the 0 lets
    // the caller go on with its siblings. Only running out of memory ends the whole walk.
    if (getObjPath(obj, objpath, &len) != 0) {
        LOG(kMod, 1, "getObjPath failed\n");
        return 0;
    }
    patch_param_node *entry = static_cast<patch_param_node *>(calloc(1, sizeof(patch_param_node)));
    if (entry == nullptr) return -1;
    strcpy_s(entry->path, objpath, sizeof entry->path);
    append_entry(tail, entry);
    for (ParamNode *p = obj->firstParam; p != nullptr; p = p->next) {
        entry = static_cast<patch_param_node *>(calloc(1, sizeof(patch_param_node)));
        if (entry == nullptr) return -1;
        // The precision limits the read to the size of the name field, even if the name fills it
        // without a terminator.
        snprintf(entry->path, sizeof entry->path, "%s%.*s", objpath, static_cast<int>(sizeof p->name),
                 p->name);
        // Only the inline text goes into the entry. The update looks the parameter up again in the
        // patch tree by its path, so a long value is not lost here.
        strcpy_s(entry->value, p->value, sizeof entry->value);
        append_entry(tail, entry);
    }
    for (ObjNode *c = obj->firstChild; c != nullptr; c = c->next)
        if (get_param_from_patch_mib(c, tail) != 0) return -1;
    return 0;
}

extern "C" int get_config_from_patch_mib(ObjNode *root, patch_param_node *head) {
    // The nameless object of the list's first node ends here and adds no entries.
    if (root == nullptr || head == nullptr || root->name[0] == '\0') return 0;
    patch_param_node *tail = head;
    while (tail->next != nullptr) tail = tail->next;
    return get_param_from_patch_mib(root, &tail);
}

extern "C" void patch_param_list_free(patch_param_node *list) {
    while (list != nullptr) {
        patch_param_node *next = list->next;
        free(list);
        list = next;
    }
}

// Gives 1 only for a path below WANConnectionDevice whose object is absent from the live tree; a
// path elsewhere gives 0 without a look-up. The caller uses it to leave out values of connections
// this board does not have.
extern "C" int is_wan_param_and_parent_not_exists(const char *path) {
    if (strstr(path, ".WANConnectionDevice.") == nullptr) return 0;
    char parent[PATCH_PATH_SIZE];
    strcpy_s(parent, path, sizeof parent);
    char *dot = strrchr(parent, '.');
    // The cut falls after the last dot because object paths end in one:
    // "X.WANConnectionDevice.1.Name" becomes "X.WANConnectionDevice.1.".
    if (dot != nullptr) dot[1] = '\0';
    return objNode_search(parent) == nullptr ? 1 : 0;
}

// The patch tree keeps long values apart from the inline text; the live
// parameter takes whichever the patch holds, so a long value is not lost
// and a long live value cannot hide the patch's.
extern "C" int upgrade_param_node(ParamNode *dst, const ParamNode *src) {
    return mib_param_write(dst, src->ex_value != nullptr ? src->ex_value : src->value);
}

// The caller holds cpe_mib_tree_lock. A missing live parameter gives -1; a path absent from the
// patch tree gives 0 and leaves the live value as it was.
extern "C" int upgrade_param_from_patch_mib(const patch_param_node *entry, ObjNode *root) {
    const ParamNode *src = paramNodeSpecifyTree_search(entry->path, root);
    ParamNode *dst = paramNode_get(entry->path);
    if (dst == nullptr) {
        LOG(kMod, 1, "dst_param_node null\n");
        return -1;
    }
    if (src == nullptr) return 0;
    return upgrade_param_node(dst, src);
}

extern "C" int upgrade_from_patch_mib(patch_param_node *list, ObjNode *root) {
    // Held across the whole list, so that another thread taking the lock does not see half of a
    // version.
    pthread_mutex_lock(&cpe_mib_tree_lock);
    for (const patch_param_node *e = list; e != nullptr; e = e->next) {
        if (e->path[0] == '\0' || ends_with_dot(e->path)) continue;
        if (is_wan_param_and_parent_not_exists(e->path)) {
            LOG(kMod, 0, "%s not exist\n", e->path);
            continue;
        }
        // The result is not used: one parameter that cannot be written does not stop the others.
        upgrade_param_from_patch_mib(e, root);
    }
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    return 0;
}

// The patch file goes in both cases, so a bad patch is not tried again at the next start. Only the
// version file depends on the outcome: deleted after success, renamed after failure. A file that
// is absent counts as done.
extern "C" int clean_pre_config_patch_files(int success) {
    int rc = 0;
    const std::string patch = gw_path(kPatchFile);
    if (file_exists(patch)) rc = unlink(patch.c_str()) == 0 ? 0 : -1;
    const std::string old_version = gw_path(kVersionOld);
    if (file_exists(old_version)) {
        if (success) rc = unlink(old_version.c_str()) == 0 ? 0 : -1;
        else rc = rename(old_version.c_str(), gw_path(kVersionFile).c_str()) == 0 ? 0 : -1;
    }
    return rc;
}

extern "C" int load_cpe_xml_patch_mib(void) {
    patch_node *list = get_cpe_patch_mib_objnode();
    if (list == nullptr) {
        LOG(kMod, 4, "get_cpe_patch_mib_objnode failed\n");
        return clean_pre_config_patch_files(0);
    }
    // An empty first entry that stays in place for the whole run; the real entries hang from its
    // next pointer.
    patch_param_node *head = static_cast<patch_param_node *>(calloc(1, sizeof(patch_param_node)));
    if (head == nullptr) {
        LOG(kMod, 1, "malloc patach param node failed\n");
        patch_node_list_free(list);
        return clean_pre_config_patch_files(0);
    }
    // Versions are applied one after another in list order, so a later version overrides an
    // earlier one for the same parameter.
    for (patch_node *node = list; node != nullptr; node = node->next) {
        get_config_from_patch_mib(node->obj, head);
        upgrade_from_patch_mib(head->next, node->obj);
        patch_param_list_free(head->next);
        // Emptied between versions, because the entries of one version must be looked up in that
        // version's own tree.
        head->next = nullptr;
    }
    free(head);
    patch_node_list_free(list);
    // The store is saved before the clean-up deletes the patch, since afterwards the file can no
    // longer supply the values.
    tr069mib_need_save();
    save_cpe_mib_xml();
    return clean_pre_config_patch_files(1);
}
