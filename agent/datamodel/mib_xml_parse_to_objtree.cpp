#include "datamodel/mib_xml_parse_to_objtree.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "datamodel/mib_defs.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char *const kMod = "tr069_mib";

bool is_element(mxml_node_t *node, const char *name) {
    if (mxmlGetType(node) != MXML_ELEMENT) return false;
    const char *e = mxmlGetElement(node);
    return e != nullptr && strcmp(e, name) == 0;
}

// The first obj element in document order, the document itself included.
mxml_node_t *first_obj(mxml_node_t *doc) {
    if (is_element(doc, "obj")) return doc;
    return mxmlFindElement(doc, doc, "obj", nullptr, nullptr, MXML_DESCEND);
}

// Joins the words the parser split a value into: one blank for every run of
// white space before a word; white space after the last word is dropped. A
// value cut to fit drops the blanks it would end in, as the next load would.
void join_words(mxml_node_t *element, char *out, size_t size) {
    size_t len = 0;
    bool cut = false;
    for (mxml_node_t *c = mxmlGetFirstChild(element); c != nullptr && !cut; c = mxmlGetNextSibling(c)) {
        if (mxmlGetType(c) != MXML_TEXT) continue;
        int ws = 0;
        const char *word = mxmlGetText(c, &ws);
        if (word == nullptr || word[0] == '\0') continue;
        if (ws) {
            cut = len + 1 >= size;
            if (cut) break;
            out[len++] = ' ';
        }
        const size_t wlen = strlen(word);
        const size_t room = size - 1 - len;
        const size_t n = wlen < room ? wlen : room;
        memcpy(out + len, word, n);
        len += n;
        cut = n < wlen;
    }
    if (cut)
        while (len > 0 && out[len - 1] == ' ') --len;
    out[len] = '\0';
}

void fail_build_log() { LOG(kMod, 0, " create cpe mib object tree from xml failed \n"); }

// The attribute that names a node or parameter element.
const char *name_attr(mxml_node_t *element) {
    return mxmlElementGetAttr(element, is_element(element, "instance") ? "id" : "name");
}

// A path for a message: bytes a log line should not carry are shown as \xNN.
std::string shown(const std::string &path) {
    std::string out;
    for (unsigned char c : path) {
        if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

void log_invalid_name(const std::string &path) {
    LOG(kMod, 0, " name invalid, refused %s \n", shown(path).c_str());
}

// The id the writer gives an instance: its number in decimal, within int.
bool id_as_written(const char *id) {
    const size_t len = strlen(id);
    if (len == 0 || len > 10 || (id[0] == '0' && len > 1)) return false;
    for (const char *p = id; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return strtoull(id, nullptr, 10) <= 2147483647ULL;
}

// Depth (root 1) and path length (with its dots) of a node: the writer
// cannot build paths past MIB_PATH_DEPTH levels or 199 characters.
struct node_place {
    int depth = 0;
    size_t path_len = 0;
};

node_place place_of(const ObjNode *node) {
    node_place at;
    for (const ObjNode *n = node; n != nullptr; n = n->parent) {
        ++at.depth;
        at.path_len += strnlen(n->name, sizeof n->name) + 1;
    }
    return at;
}

// Whether a child element of parent (standing at at) can be held as it
// stands and written back: a name that is cut, changed by the writer or
// gives a path the writer cannot build is never kept. The element is left
// out, with its subtree, and its whole path logged.
bool element_kept(mxml_node_t *element, const ObjNode *parent, const node_place &at) {
    const char *name = name_attr(element);
    if (name == nullptr) return true;  // refused by the record's own fill
    const bool is_param = is_element(element, "param");
    const bool is_instance = is_element(element, "instance");
    if (!is_param && !is_instance && !is_element(element, "obj")) return true;  // skipped anyway
    auto path = [&] { return mib_node_path(parent) + name + (is_param ? "" : "."); };
    const size_t len = strlen(name);
    if (len > MIB_NAME_MAX) {
        mib_log_long_name(shown(path()));
        return false;
    }
    if (is_instance ? !id_as_written(name) : !mib_name_text_ok(name)) {
        log_invalid_name(path());
        return false;
    }
    const bool fits = is_param ? at.path_len + len < MIB_PATH_SIZE
                               : at.depth < MIB_PATH_DEPTH && at.path_len + len + 1 < MIB_PATH_SIZE;
    if (!fits) {
        LOG(kMod, 0, " obj path overflow, refused %s \n", shown(path()).c_str());
        return false;
    }
    return true;
}

// The store is of no use to the agent without its switch, wherever it stands.
bool holds_param(const ObjNode *node, const char *name) {
    for (const ParamNode *p = node->firstParam; p != nullptr; p = p->next)
        if (strcmp(p->name, name) == 0) return true;
    for (const ObjNode *c = node->firstChild; c != nullptr; c = c->next)
        if (holds_param(c, name)) return true;
    return false;
}

}  // namespace

// With a top node, the document is parsed under it and the caller deletes top
// whatever the outcome: the library leaves what it built of a malformed text
// there. Without one, a malformed text leaks what the library built.
extern "C" mxml_node_t *Load_cpe_mib_file_to_memory(mxml_node_t *top, FILE *fp, mxml_load_cb_t cb) {
    struct stat st;
    if (fp == nullptr || fstat(fileno(fp), &st) != 0) {
        LOG(kMod, 0, "get    xml file size fail!\n");
        return nullptr;
    }
    if (st.st_size <= 0) {
        LOG(kMod, 0, "error  :xml file size <=0  !\n");
        return nullptr;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    char *buf = static_cast<char *>(malloc(size + 1));
    if (buf == nullptr) {
        LOG(kMod, 1, "malloc chars space fail!\n");
        return nullptr;
    }
    const size_t got = fread(buf, 1, size, fp);
    if (got < size) {
        LOG(kMod, 4, " read  xml file lose some.%d %d", static_cast<int>(got), static_cast<int>(size));
        free(buf);
        return nullptr;
    }
    buf[size] = '\0';
    // The parser refuses text that does not start with "<".
    const char *start = buf;
    while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n') ++start;
    mxml_node_t *doc = mxmlLoadString(top, start, cb);
    free(buf);
    if (doc == nullptr) LOG(kMod, 1, "load string to xml tree fail!\n");
    return doc;
}

extern "C" int scan_mxml_tree(mxml_node_t *node, mxml_node_t *top, int descend) {
    if (node == nullptr || top == nullptr) {
        LOG(kMod, 0, "  input param   node  or top  is NULL  \n");
        return -1;
    }
    mxml_node_t *cur = node;
    while (cur != nullptr) {
        if (mxmlGetType(cur) == MXML_ELEMENT) {
            const char *e = mxmlGetElement(cur);
            const bool is_obj = strcmp(e, "obj") == 0;
            const bool is_param = strcmp(e, "param") == 0;
            const bool is_instance = strcmp(e, "instance") == 0;
            if (!is_obj && !is_param && !is_instance) {
                LOG(kMod, 0, " invalid  element name =%s \n", e);
                return -1;
            }
            if (is_instance) {
                const char *id = mxmlElementGetAttr(cur, "id");
                if (id == nullptr) {
                    LOG(kMod, 0, "  instance     nameAttr  id  is NULL  \n");
                    return -1;
                }
                if (id[0] == '\0') {
                    LOG(kMod, 0, "  obj or param   nameAttr value  strlen is 0  \n");
                    return -1;
                }
            } else {
                const char *name = mxmlElementGetAttr(cur, "name");
                if (name == nullptr) {
                    LOG(kMod, 0, "  obj or param     nameAttr  is NULL  \n");
                    return -1;
                }
                if (name[0] == '\0') {
                    LOG(kMod, 0, "  obj or param    nameAttr value strlen is 0  \n");
                    return -1;
                }
            }
        }
        cur = descend == 1 ? mxmlWalkNext(cur, top, MXML_DESCEND) : mxmlGetNextSibling(cur);
    }
    return 0;
}

extern "C" int populateObjNode(mxml_node_t *element, ObjNode *node) {
    if (element == nullptr || node == nullptr) return -1;
    if (mxmlGetType(element) != MXML_ELEMENT) {
        LOG(kMod, 0, "  xml_node type is not  ELEMENT  \n");
        return -1;
    }
    if (is_element(element, "obj")) {
        node->nodeType = MIB_NODE_OBJECT;
        const char *name = mxmlElementGetAttr(element, "name");
        if (name == nullptr) {
            LOG(kMod, 0, " obj  has not  name attr \n");
            return -1;
        }
        if (strlen(name) > MIB_NAME_MAX) {
            mib_log_long_name(shown(mib_node_path(node->parent) + name + "."));
            return -1;
        }
        if (!mib_name_text_ok(name)) {
            log_invalid_name(mib_node_path(node->parent) + name + ".");
            return -1;
        }
        strcpy_s(node->name, name, sizeof node->name);
        node->instanceNum = 0;
        return 0;
    }
    if (is_element(element, "instance")) {
        node->nodeType = MIB_NODE_INSTANCE;
        const char *id = mxmlElementGetAttr(element, "id");
        if (id == nullptr) {
            LOG(kMod, 0, " instance  has not  instanceId  attr \n");
            return -1;
        }
        if (strlen(id) > MIB_NAME_MAX) {
            mib_log_long_name(shown(mib_node_path(node->parent) + id + "."));
            return -1;
        }
        if (!id_as_written(id)) {
            log_invalid_name(mib_node_path(node->parent) + id + ".");
            return -1;
        }
        strcpy_s(node->name, id, sizeof node->name);
        node->instanceNum = strtoul32(id, nullptr, 10);
        return 0;
    }
    LOG(kMod, 0, "element.name is not  obj or instance \n");
    return -1;
}

extern "C" int populateParamNode(mxml_node_t *element, ParamNode *param) {
    if (element == nullptr || param == nullptr) return -1;
    const char *name = mxmlElementGetAttr(element, "name");
    if (name == nullptr) return -1;
    if (strlen(name) > MIB_NAME_MAX) {
        LOG(kMod, 0, " param name %s len overlen \n", name);
        return -1;
    }
    if (!mib_name_text_ok(name)) {
        log_invalid_name(mib_node_path(param->parent) + name);
        return -1;
    }
    strcpy_s(param->name, name, sizeof param->name);

    char text[MIB_EX_VALUE_SIZE];
    join_words(element, text, sizeof text);
    // What the writer would put in its place, so that the store is the same
    // before and after its next save.
    if (!mib_value_text_ok(text)) {
        LOG(kMod, 0, "FATAL : find a INVALID paramValue ,parampath=%s \n",
            shown(mib_node_path(param->parent) + name).c_str());
        strcpy_s(text, "INVALID_TEXT_REPLACED_BY_AGENT", sizeof text);
    }
    if (strlen(text) < MIB_VALUE_SIZE) {
        strcpy_s(param->value, text, sizeof param->value);
    } else {
        param->ex_value = static_cast<char *>(malloc(MIB_EX_VALUE_SIZE));
        if (param->ex_value == nullptr) {
            LOG(kMod, 1, "malloc parameter memory failed!\n");
            return -1;
        }
        memcpy(param->ex_value, text, sizeof text);
    }
    const char *noti = mxmlElementGetAttr(element, "noti");
    // Only the attributes the writer keeps: any other would be lost at the
    // next save.
    if (noti != nullptr) {
        const int v = atoi32(noti);
        param->noti = v == 1 || v == 2 ? v : 0;
    }
    return 0;
}

extern "C" void addObjNodeToParent(ObjNode *parent, ObjNode *child) {
    if (parent == nullptr || child == nullptr) return;
    for (ObjNode *c = parent->firstChild; c != nullptr; c = c->next) {
        if (c->nodeType != child->nodeType) continue;
        if (child->nodeType == MIB_NODE_OBJECT && strcmp(c->name, child->name) == 0) {
            LOG(kMod, 0, " object class name=%s repeated in  cpe_mib.xml ", child->name);
            freeObjTree(child);
            return;
        }
        if (child->nodeType == MIB_NODE_INSTANCE && c->instanceNum == child->instanceNum) {
            char shown[64];
            snprintf(shown, sizeof shown, "%s.", child->name);
            LOG(kMod, 0, " object  instance  name=%s repeated  in  cpe_mib.xml \n", shown);
            freeObjTree(child);
            return;
        }
    }
    mib_append_child(parent, child);
}

extern "C" int createObjectTreeFromXMLNode(ObjNode *node, mxml_node_t *element) {
    if (node == nullptr || element == nullptr) return -1;
    int result = 0;
    if (populateObjNode(element, node) != 0) {
        LOG(kMod, 0, "Populate   mib  object  fault!\n");
        result = -1;
    }
    ParamNode **param_tail = &node->firstParam;
    while (*param_tail != nullptr) param_tail = &(*param_tail)->next;
    const node_place at = place_of(node);

    for (mxml_node_t *c = mxmlGetFirstChild(element); c != nullptr; c = mxmlGetNextSibling(c)) {
        if (mxmlGetType(c) != MXML_ELEMENT) continue;
        if (!element_kept(c, node, at)) continue;
        if (is_element(c, "param")) {
            ParamNode *p = static_cast<ParamNode *>(calloc(1, sizeof(ParamNode)));
            if (p == nullptr) {
                LOG(kMod, 1, "malloc parameter memory failed!\n");
                return -1;
            }
            p->parent = node;  // so that messages name whole paths; linked below
            if (populateParamNode(c, p) != 0) {
                LOG(kMod, 1, "Populate TRF parameter fault!\n");
                free(p->ex_value);
                free(p);
                return -1;
            }
            p->parent = node;
            *param_tail = p;
            param_tail = &p->next;
        } else if (is_element(c, "obj") || is_element(c, "instance")) {
            ObjNode *child = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
            if (child == nullptr) {
                LOG(kMod, 1, "malloc object child memory failed\n");
                return -1;
            }
            child->parent = node;  // so that messages name whole paths; linked below
            if (createObjectTreeFromXMLNode(child, c) != 0) {
                freeObjTree(child);
                fail_build_log();
                return -1;
            }
            addObjNodeToParent(node, child);
        }
    }
    return result;
}

extern "C" int load_cpe_xml_mib(ObjNode *root, const char *path) {
    if (root == nullptr || path == nullptr) return -1;
    FILE *fp = fopen(path, "re");
    if (fp == nullptr) {
        LOG(kMod, 0, "open  %s  file failed\n", path);
        return -1;
    }
    // The library leaves the nodes of a malformed file under this top.
    mxml_node_t *doc = mxmlNewElement(MXML_NO_PARENT, "cpe_mib");
    if (doc == nullptr) {
        fclose(fp);
        LOG(kMod, 1, "malloc chars space fail!\n");
        return -1;
    }
    mxml_node_t *loaded = Load_cpe_mib_file_to_memory(doc, fp, MXML_NO_CALLBACK);
    fclose(fp);
    if (loaded == nullptr) {
        mxmlDelete(doc);
        LOG(kMod, 0, "load   %s l file failed\n", path);
        return -1;
    }
    int result = 0;
    mxml_node_t *obj = first_obj(doc);
    if (obj == nullptr) {
        LOG(kMod, 0, "Find OBJ node in the xml tree fail\n");
        result = -1;
    } else if (scan_mxml_tree(obj, obj, 1) != 0) {
        LOG(kMod, 0, " check   mxml_tree  xml  failed \n");
        result = -1;
    } else if (createObjectTreeFromXMLNode(root, obj) != 0) {
        // Leave the root empty so that the next load starts clean.
        mib_clear_node(root);
        fail_build_log();
        result = -1;
    } else if (!holds_param(root, "Tr069Enable")) {
        // Checked on what was loaded: the text may hold the switch under a
        // node the load left out.
        LOG(kMod, 0, "  error:    NO  OBJ  X_ZOL_AGENT   in  cpe_mib.xml  \n");
        LOG(kMod, 0, " check   mxml_tree  xml  failed \n");
        mib_clear_node(root);
        result = -1;
    }
    mxmlDelete(doc);
    return result;
}

extern "C" int load_main_cpe_xml_mib(void) {
    return load_cpe_xml_mib(&cpe_mib_root_node, gw_path("/qvconf/cpe_mib.xml").c_str());
}

extern "C" int load_cpe_xml_reserved_mib(ObjNode *root) {
    if (root == nullptr) {
        LOG(kMod, 0, "input para error\n");
        return -1;
    }
    return load_cpe_xml_mib(root, gw_path("/qvconf/reserve_cpe_mib.xml").c_str());
}

extern "C" int load_default_cpe_xml_mib(ObjNode *root) {
    if (root == nullptr) {
        LOG(kMod, 0, "input para error\n");
        return -1;
    }
    return load_cpe_xml_mib(root, gw_path("/qvconf/tr069/qvconf/cpe_mib.xml").c_str());
}

extern "C" int free_specify_cpe_xml_mib(ObjNode *root) {
    if (root == nullptr) {
        LOG(kMod, 0, "input para error\n");
        return -1;
    }
    freeObjTree(root);
    LOG(kMod, 3, "free obj tree pRootNode\n");
    return 0;
}
