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
// white space before a word; white space after the last word is dropped.
void join_words(mxml_node_t *element, char *out, size_t size) {
    size_t len = 0;
    out[0] = '\0';
    for (mxml_node_t *c = mxmlGetFirstChild(element); c != nullptr; c = mxmlGetNextSibling(c)) {
        if (mxmlGetType(c) != MXML_TEXT) continue;
        int ws = 0;
        const char *word = mxmlGetText(c, &ws);
        if (word == nullptr || word[0] == '\0') continue;
        if (ws && len + 1 < size) {
            out[len++] = ' ';
            out[len] = '\0';
        }
        const size_t wlen = strlen(word);
        const size_t room = size - 1 - len;
        const size_t n = wlen < room ? wlen : room;
        memcpy(out + len, word, n);
        len += n;
        out[len] = '\0';
    }
}

void fail_build_log() { LOG(kMod, 0, " create cpe mib object tree from xml failed \n"); }

// The attribute that names a node or parameter element.
const char *name_attr(mxml_node_t *element) {
    return mxmlElementGetAttr(element, is_element(element, "instance") ? "id" : "name");
}

// A name the store cannot hold whole is never cut: the element is left out,
// with its subtree, and its whole path logged. true when it fits.
bool name_fits(mxml_node_t *element, const ObjNode *parent) {
    const char *name = name_attr(element);
    if (name == nullptr || strlen(name) <= MIB_NAME_MAX) return true;
    mib_log_long_name(mib_node_path(parent) + name + (is_element(element, "param") ? "" : "."));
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
    bool found_enable = false;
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
                if (is_param && strcmp(name, "Tr069Enable") == 0) found_enable = true;
            }
        }
        cur = descend == 1 ? mxmlWalkNext(cur, top, MXML_DESCEND) : mxmlGetNextSibling(cur);
    }
    if (!found_enable) {
        LOG(kMod, 0, "  error:    NO  OBJ  X_ZOL_AGENT   in  cpe_mib.xml  \n");
        return -1;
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
            mib_log_long_name(mib_node_path(node->parent) + name + ".");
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
            mib_log_long_name(mib_node_path(node->parent) + id + ".");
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
    strcpy_s(param->name, name, sizeof param->name);

    char text[MIB_EX_VALUE_SIZE];
    join_words(element, text, sizeof text);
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
    if (noti != nullptr) param->noti = atoi32(noti);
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

    for (mxml_node_t *c = mxmlGetFirstChild(element); c != nullptr; c = mxmlGetNextSibling(c)) {
        if (mxmlGetType(c) != MXML_ELEMENT) continue;
        if (!name_fits(c, node)) continue;
        if (is_element(c, "param")) {
            ParamNode *p = static_cast<ParamNode *>(calloc(1, sizeof(ParamNode)));
            if (p == nullptr) {
                LOG(kMod, 1, "malloc parameter memory failed!\n");
                return -1;
            }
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
