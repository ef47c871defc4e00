/*
 * Keeps the device's parameter tree: objects linked to their parent, next sibling and first child,
 * each with a list of parameters. init_object_tree loads it from param.xml, stores the device
 * function names, and lets init_multi_obj ask the device which instances exist and copy a table's
 * template "0" for each. After that param_search resolves dotted paths, while add_object_tree and
 * del_object change the instances. param_search returns a bare pointer into the tree, so a caller
 * must hold param_tree_rdlock from before the search until it has finished with the record.
 */
#include "datamodel/TRF_param.h"

#include <ctype.h>
#include <mxml.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "datamodel/accessTree_init.h"
#include "datamodel/call_dev_func.h"
#include "platform/devlib.h"
#include "runtime/global_res.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

extern "C" int U_ISP_NAME;

// The storage of this root is static: clear_root empties it for a new load, but it must not be
// freed like the records below it.
TRFObject param_root_obj;

char first_install_func[DEV_FUNC_NAME_SIZE];
char manu_dev_func[DEV_FUNC_NAME_SIZE];
char oui_dev_func[DEV_FUNC_NAME_SIZE];
char class_dev_func[DEV_FUNC_NAME_SIZE];
char serial_dev_func[DEV_FUNC_NAME_SIZE];
char pk_dev_func[DEV_FUNC_NAME_SIZE];
char get_upfig[DEV_FUNC_NAME_SIZE];
char get_uplog[DEV_FUNC_NAME_SIZE];
char dev_sysflashsizeget_func[DEV_FUNC_NAME_SIZE];
char dev_killallapps_func[DEV_FUNC_NAME_SIZE];
char dev_parseimagedata_func[DEV_FUNC_NAME_SIZE];
char dev_bufferinit_func[DEV_FUNC_NAME_SIZE];
char dev_sendbuffer_func[DEV_FUNC_NAME_SIZE];
char dev_writestreamtoflash_func[DEV_FUNC_NAME_SIZE];
char dev_writestreamtoflash_web_func[DEV_FUNC_NAME_SIZE];
char dev_flashimage_func[DEV_FUNC_NAME_SIZE];
char dev_reboot_func[DEV_FUNC_NAME_SIZE];
char ca_cert_path[DEV_FUNC_NAME_SIZE];
char client_cert_path[DEV_FUNC_NAME_SIZE];
char client_key_path[DEV_FUNC_NAME_SIZE];
char wan_dev_func[DEV_FUNC_NAME_SIZE];
char dev_sys_cmd[DEV_FUNC_NAME_SIZE];
char dev_factoryreset_func[DEV_FUNC_NAME_SIZE];
char dev_diagnostic_func[DEV_FUNC_NAME_SIZE];

// Maps element names of param.xml to the buffers that receive their name attribute. Each buffer
// must hold DEV_FUNC_NAME_SIZE bytes, since that is the bound used for copying. The number of rows
// must match DEV_FUNC_NAME_COUNT: a row left out would have a null key, which find_lib_key passes
// to strcmp.
const struct dev_func_name_entry dev_func_name_table[DEV_FUNC_NAME_COUNT] = {
    {"lib", dev_lib_path},
    {"install", first_install_func},
    {"manu", manu_dev_func},
    {"oui", oui_dev_func},
    {"class", class_dev_func},
    {"serial", serial_dev_func},
    {"paramkey", pk_dev_func},
    {"upfig", get_upfig},
    {"uplog", get_uplog},
    {"downsys", dev_sysflashsizeget_func},
    {"downkil", dev_killallapps_func},
    {"downpar", dev_parseimagedata_func},
    {"downaloc", dev_bufferinit_func},
    {"downfill", dev_sendbuffer_func},
    {"taskwst", dev_writestreamtoflash_func},
    {"taskweb", dev_writestreamtoflash_web_func},
    {"taskfla", dev_flashimage_func},
    {"taskreb", dev_reboot_func},
    {"ca_cert", ca_cert_path},
    {"cl_cert", client_cert_path},
    {"cl_key", client_key_path},
    {"wandev", wan_dev_func},
    {"trcmd", dev_sys_cmd},
    {"factory_reset", dev_factoryreset_func},
    {"diagnostic", dev_diagnostic_func},
};

namespace {

const char kModule[] = "device";
const char kRootName[] = "InternetGatewayDevice";
const int BZ_CORDWELL = 925;

// Readers are the lookups; writers add and delete instances. glibc's default
// rwlock prefers readers, so a read hold may nest inside another.
pthread_rwlock_t tree_rwlock = PTHREAD_RWLOCK_INITIALIZER;

// Releases the lock on every way out of its scope. A thread that already holds the lock, even for
// reading, must not create one, because it would wait for itself.
struct WriteHold {
    WriteHold() { pthread_rwlock_wrlock(&tree_rwlock); }
    ~WriteHold() { pthread_rwlock_unlock(&tree_rwlock); }
};

// ---- loading ---------------------------------------------------------------

// Keeps "<?xml" to "</TR069>" and drops every run between ">" and "<", so that
// no element text (white space included) reaches the parser.
mxml_node_t *Loadfile_to_memory(FILE *fp) {
    // The caller keeps fp and closes it, and owns the returned tree. As an example of the
    // filtering, "<a>  <b/>" reaches the parser as "<a><b/>".
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        LOG(kModule, 1, "get parameter xml file size fail!\n");
        return nullptr;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    char *chars = static_cast<char *>(malloc(size + 1));
    if (chars == nullptr) {
        LOG(kModule, 1, "malloc chars space fail!\n");
        return nullptr;
    }
    size_t got = fread(chars, 1, size, fp);
    // A short read does not end the load by itself. If the missing part held the closing tag, the
    // search for it below fails.
    if (got != size) LOG(kModule, 4, "lose some.%d %d", static_cast<int>(got), static_cast<int>(size));
    chars[got] = '\0';

    const char *begin = strstr(chars, "<?xml");
    if (begin == nullptr) {
        LOG(kModule, 0, "string did not contain <?xml or n");
        free(chars);
        return nullptr;
    }
    const char *end = strstr(begin, "</TR069>");
    if (end == nullptr) {
        LOG(kModule, 0, "string did not contain </TR069> \n");
        free(chars);
        return nullptr;
    }
    // Moved past the closing tag, so that the tag itself is copied and whatever follows it is
    // dropped.
    end += strlen("</TR069>");
    char *str = static_cast<char *>(malloc(static_cast<size_t>(end - begin) + 1));
    if (str == nullptr) {
        LOG(kModule, 1, "malloc str space fail!\n");
        free(chars);
        return nullptr;
    }
    // The filter only leaves characters out, so a buffer of the unfiltered length is enough. It
    // does not know about quotes: a ">" inside an attribute value would start a skip as well, so
    // values must not contain one.
    char *out = str;
    for (const char *p = begin; p < end;) {
        const char c = *p++;
        *out++ = c;
        if (c == '>')
            while (p < end && *p != '<') p++;
    }
    *out = '\0';
    mxml_node_t *tree = mxmlLoadString(nullptr, str, MXML_NO_CALLBACK);
    free(str);
    free(chars);
    if (tree == nullptr) LOG(kModule, 1, "load string to xml tree fail!\n");
    return tree;
}

mxml_node_t *next_element(mxml_node_t *node) {
    // Comments and other nodes that are not elements are passed over, so the callers that build
    // the tree see elements only.
    for (node = mxmlGetNextSibling(node); node != nullptr; node = mxmlGetNextSibling(node))
        if (mxmlGetType(node) == MXML_ELEMENT) return node;
    return nullptr;
}

mxml_node_t *first_child_element(mxml_node_t *node) {
    mxml_node_t *c = mxmlGetFirstChild(node);
    if (c != nullptr && mxmlGetType(c) != MXML_ELEMENT) c = next_element(c);
    return c;
}

bool is_element(mxml_node_t *node, const char *name) {
    const char *el = mxmlGetElement(node);
    return el != nullptr && strcmp(el, name) == 0;
}

// Copies an attribute of at most max_len characters; false (logged) when it
// is missing or longer.
bool get_attr_value(mxml_node_t *node, const char *attr, char *out, size_t max_len,
                    bool required) {
    const char *v = mxmlElementGetAttr(node, attr);
    if (v == nullptr) {
        if (required) LOG(kModule, 1, "Find %s attribute in the xml tree fail\n", attr);
        // A missing optional attribute counts as success and leaves out untouched, which is an
        // empty string in the zeroed records the loader fills.
        return !required;
    }
    if (strlen(v) > max_len) {
        LOG(kModule, 1, "attribute %s=%s is longer than %d characters\n", attr, v,
            static_cast<int>(max_len));
        return false;
    }
    // max_len does not count the terminator, hence the extra byte; callers pass the size of the
    // field less one.
    strcpy_s(out, v, max_len + 1);
    return true;
}

bool get_int_attr(mxml_node_t *node, const char *attr, int32_t *out, bool required,
                  int32_t fallback) {
    const char *v = mxmlElementGetAttr(node, attr);
    if (v == nullptr) {
        // fallback serves only optional attributes. A missing required one fails and leaves the
        // target as it was.
        if (required) {
            LOG(kModule, 1, "Find %s attribute in the xml tree fail\n", attr);
            return false;
        }
        *out = fallback;
        return true;
    }
    *out = atoi32(v);
    return true;
}

void put_locate(int32_t *locate, int32_t number) {
    // Appends to the instance numbers that lead to an object, taking the first slot that is 0: {1,
    // 0, 0, 0} and 3 give {1, 3, 0, 0}. Adding 0 changes nothing, and when all four slots are used
    // the number is dropped.
    for (int i = 0; i < 4; i++) {
        if (locate[i] == 0) {
            locate[i] = number;
            return;
        }
    }
}

// Fills one object from its element; a failed check ends the filling and the
// record keeps what was read so far.
bool populateTRFObject(mxml_node_t *node, TRFObject *obj) {
    if (!get_int_attr(node, "max", &obj->max, false, 0)) return false;
    if (!get_int_attr(node, "rw", &obj->rw, true, 0)) return false;
    if (!get_attr_value(node, "name", obj->name, TRF_OBJ_NAME_SIZE - 1, true)) return false;
    // The parent's numbers must be copied before the object adds its own, or the copy would
    // overwrite it.
    if (obj->parent != nullptr) memcpy(obj->locate, obj->parent->locate, sizeof obj->locate);
    // A name that does not begin with a capital letter is taken as an instance number: "2" adds 2
    // after the parent's numbers. The template "0" adds nothing, which leaves the slot free for
    // the number its copies get.
    if (!(obj->name[0] >= 'A' && obj->name[0] <= 'Z')) put_locate(obj->locate, atoi32(obj->name));
    if (!get_attr_value(node, "obj_dev_func", obj->obj_dev_func, TRF_OBJ_FUNC_SIZE - 1, false))
        return false;
    if (!get_attr_value(node, "obj_instance_func", obj->obj_instance_func,
                        TRF_OBJ_FUNC_SIZE - 1, false))
        return false;
    if (U_ISP_NAME == BZ_CORDWELL && !get_int_attr(node, "hide", &obj->hide, false, 0))
        return false;
    return true;
}

bool populateTRFparam(mxml_node_t *node, TRFParam *param) {
    // Set before the checks, so the default is in place even when one of them ends the filling
    // early.
    strcpy_s(param->access_list, "Subscriber", sizeof param->access_list);
    if (!get_attr_value(node, "name", param->name, TRF_PARAM_NAME_SIZE - 1, true)) return false;
    const char *type = mxmlElementGetAttr(node, "type");
    if (type == nullptr) {
        LOG(kModule, 1, "Find type attribute in the xml tree fail\n");
        return false;
    }
    // Only the first letter of the type is kept, so "string" is stored as 's'.
    param->type = type[0];
    if (!get_int_attr(node, "rw", &param->rw, true, 0)) return false;
    if (!get_attr_value(node, "dev_func", param->dev_func, TRF_DEV_FUNC_SIZE - 1, true))
        return false;
    if (!get_int_attr(node, "noti", &param->noti, false, 0)) return false;
    // Of the optional numbers only this one defaults to 1; noti and key default to 0.
    if (!get_int_attr(node, "noti_rw", &param->noti_rw, false, 1)) return false;
    return get_int_attr(node, "key", &param->key, false, 0);
}

// A failed record is remembered while building goes on with the next element. Lack of memory ends
// the whole build at once.
enum BuildResult { BUILD_OK = 0, BUILD_RECORD_FAILED = -1, BUILD_NO_MEMORY = -2 };

// Builds obj from node, its children below it, and node's following siblings
// as obj's following siblings.
int create_param_tree(mxml_node_t *node, TRFObject *obj) {
    // obj must arrive zeroed and with its parent set. Siblings are handled by the loop and only
    // children by recursion, so the stack grows with the nesting depth, not with the number of
    // objects.
    int result = BUILD_OK;
    for (;;) {
        if (!populateTRFObject(node, obj)) result = BUILD_RECORD_FAILED;

        mxml_node_t *child = first_child_element(node);
        // Parameters are read only up to the first other element, so within an object they must
        // come before its child objects.
        for (; child != nullptr && is_element(child, "param"); child = next_element(child)) {
            TRFParam *param = static_cast<TRFParam *>(calloc(1, sizeof(TRFParam)));
            if (param == nullptr) {
                LOG(kModule, 0, "malloc parameter memory failed!\n");
                return BUILD_NO_MEMORY;
            }
            param->owner = obj;
            if (!populateTRFparam(child, param)) result = BUILD_RECORD_FAILED;
            // Each later parameter goes right after the first: A, B, C, D
            // in the file are listed A, D, C, B.
            if (obj->first_param == nullptr) {
                obj->first_param = param;
            } else {
                param->next = obj->first_param->next;
                obj->first_param->next = param;
            }
        }
        if (child != nullptr && is_element(child, "obj")) {
            TRFObject *sub = static_cast<TRFObject *>(calloc(1, sizeof(TRFObject)));
            if (sub == nullptr) {
                LOG(kModule, 0, "malloc object child memory failed\n");
                return BUILD_NO_MEMORY;
            }
            // Linked before the recursion, because populateTRFObject copies the instance numbers
            // from the parent. It also keeps a half-built branch reachable from the root when
            // memory runs out.
            sub->parent = obj;
            obj->next_layer = sub;
            // One call is enough for all children: the recursion goes through the siblings of the
            // first one itself.
            int r = create_param_tree(child, sub);
            if (r == BUILD_NO_MEMORY) return r;
            if (r != BUILD_OK) result = BUILD_RECORD_FAILED;
        }

        // Whatever element follows is built as another object, whatever its name is.
        mxml_node_t *sibling = next_element(node);
        if (sibling == nullptr) return result;
        TRFObject *next = static_cast<TRFObject *>(calloc(1, sizeof(TRFObject)));
        if (next == nullptr) {
            LOG(kModule, 0, "malloc object next layer memory failed\n");
            return BUILD_NO_MEMORY;
        }
        next->parent = obj->parent;
        obj->next = next;
        obj = next;
        node = sibling;
    }
}

const dev_func_name_entry *find_lib_key(const char *key) {
    for (const dev_func_name_entry &e : dev_func_name_table)
        if (strcmp(e.key, key) == 0) return &e;
    return nullptr;
}

bool is_gateway_path_key(const char *key) {
    return strcmp(key, "lib") == 0 || strcmp(key, "ca_cert") == 0 ||
           strcmp(key, "cl_cert") == 0 || strcmp(key, "cl_key") == 0;
}

int get_dev_func_name(mxml_node_t *tree) {
    // The entries are this first "lib" element and the siblings after it, so an element placed
    // before it is not read. The element name is the key and the attribute "name" the value. An
    // unknown key or an overlong value ends the reading with -1, and entries stored up to then
    // keep their new values.
    mxml_node_t *lib = mxmlFindElement(tree, tree, "lib", nullptr, nullptr, MXML_DESCEND);
    if (lib == nullptr) {
        LOG(kModule, 1, "Find Lib node in the xml tree fail\n");
        return -1;
    }
    for (mxml_node_t *node = lib; node != nullptr; node = next_element(node)) {
        const char *key = mxmlGetElement(node);
        const dev_func_name_entry *entry = key != nullptr ? find_lib_key(key) : nullptr;
        if (entry == nullptr) {
            LOG(kModule, 1, "name %s is wrong!\n", key != nullptr ? key : "");
            return -1;
        }
        const char *name = mxmlElementGetAttr(node, "name");
        if (name == nullptr) {
            LOG(kModule, 1, "Find Name node in the xml tree fail\n");
            return -1;
        }
        if (strlen(name) >= DEV_FUNC_NAME_SIZE) {
            LOG(kModule, 1, "Input func name characters number must < %d\n", DEV_FUNC_NAME_SIZE);
            return -1;
        }
        // File paths of the gateway live under the gateway root like every
        // other fixed path.
        if (is_gateway_path_key(entry->key) && name[0] == '/') {
            // The length test above saw the name without the root, so the prefixed path may still
            // not fit.
            if (gw_path(entry->name, DEV_FUNC_NAME_SIZE, name) != 0) {
                LOG(kModule, 1, "Input func name characters number must < %d\n",
                    DEV_FUNC_NAME_SIZE);
                return -1;
            }
        } else {
            strcpy_s(entry->name, name, DEV_FUNC_NAME_SIZE);
        }
    }
    return 0;
}

// ---- freeing ---------------------------------------------------------------

void free_params(TRFParam *param) {
    while (param != nullptr) {
        TRFParam *next = param->next;
        free(param);
        param = next;
    }
}

// Frees a chain of sibling objects with everything below them.
void free_object_chain(TRFObject *obj) {
    // Goes along the siblings in a loop and recurses only into children. Because it follows next,
    // it must not be given a single object that is still linked to siblings; such a caller passes
    // next_layer and frees the object itself, as del_object does.
    while (obj != nullptr) {
        TRFObject *next = obj->next;
        free_object_chain(obj->next_layer);
        free_params(obj->first_param);
        free(obj);
        obj = next;
    }
}

// Empties a root record whose storage the caller owns.
void clear_root(TRFObject *root) {
    // The root may have siblings of its own, since create_param_tree builds them from the elements
    // after it. Zeroing the record at the end drops the freed pointers and makes it ready for
    // another load.
    free_object_chain(root->next_layer);
    free_object_chain(root->next);
    free_params(root->first_param);
    memset(root, 0, sizeof *root);
}

// ---- instances -------------------------------------------------------------

bool name_is_template(const char *name) { return name[0] == '0'; }

// A table listed at load: rw 2, not itself an instance, and nowhere below a
// template (a template's tables get their instances through the copies).
bool is_enumerable(const TRFObject *obj) {
    if (obj->rw != 2 || isdigit(static_cast<unsigned char>(obj->name[0]))) return false;
    if (obj->parent == nullptr) return false;
    // Example: in X.0.Y the table Y is skipped because of the "0" above it. Once the template has
    // been copied to X.1, the table X.1.Y qualifies and is filled with the numbers the device
    // gives for it.
    for (const TRFObject *up = obj->parent; up != nullptr; up = up->parent)
        if (name_is_template(up->name)) return false;
    return true;
}

// Copies src (record, parameters in file order, children) into dst under
// parent. false when memory ran out; what was made is linked below dst.
bool add_sub_object(const TRFObject *src, TRFObject *dst, TRFObject *parent, int32_t number) {
    *dst = *src;
    dst->parent = parent;
    // The struct copy also took over the links of src. They are cleared before anything can fail;
    // otherwise freeing a half-made copy would free the template's own children and parameters.
    dst->next = nullptr;
    dst->next_layer = nullptr;
    dst->first_param = nullptr;
    memcpy(dst->locate, parent->locate, sizeof dst->locate);
    // For instance 3 below a parent with {1, 0, 0, 0} this gives {1, 3, 0, 0}. Objects inside the
    // instance are copied with number 0 and so inherit exactly these numbers.
    if (number != 0) put_locate(dst->locate, number);

    for (const TRFParam *p = src->first_param; p != nullptr; p = p->next) {
        TRFParam *copy = static_cast<TRFParam *>(malloc(sizeof(TRFParam)));
        if (copy == nullptr) {
            LOG(kModule, 1, "malloc memory param_tmp fail!\n");
            return false;
        }
        *copy = *p;
        copy->owner = dst;
        copy->next = nullptr;
        // Linking after the first turns the template's A, D, C, B back into
        // the file's A, B, C, D.
        if (dst->first_param == nullptr) {
            dst->first_param = copy;
        } else {
            copy->next = dst->first_param->next;
            dst->first_param->next = copy;
        }
    }

    // tail is the address of the link that takes the next copy, which keeps the children in their
    // order. Each copy is linked before it is filled, so after a failure everything made so far
    // can be reached and freed from the top.
    TRFObject **tail = &dst->next_layer;
    for (const TRFObject *c = src->next_layer; c != nullptr; c = c->next) {
        TRFObject *copy = static_cast<TRFObject *>(calloc(1, sizeof(TRFObject)));
        if (copy == nullptr) {
            LOG(kModule, 1, "malloc memory trobj_tmp fail!\n");
            return false;
        }
        *tail = copy;
        if (!add_sub_object(c, copy, dst, 0)) {
            LOG(kModule, 1, "add sub object fail!\n");
            return false;
        }
        tail = &copy->next;
    }
    return true;
}

// ---- search ----------------------------------------------------------------

const TRFObject *find_child(const TRFObject *obj, const char *name, size_t len) {
    // name is a piece of a longer path and has no terminator of its own, hence the length. The
    // test for the end of c->name keeps "1" from matching the instance "10".
    for (const TRFObject *c = obj->next_layer; c != nullptr; c = c->next)
        if (strncmp(c->name, name, len) == 0 && c->name[len] == '\0') return c;
    return nullptr;
}

const TRFParam *find_param(const TRFObject *obj, const char *name) {
    for (const TRFParam *p = obj->first_param; p != nullptr; p = p->next)
        if (strcmp(p->name, name) == 0) return p;
    return nullptr;
}

// Loads a param.xml into root. 0, or -1 with the failure logged.
int load_tree_file(const char *path, int level, TRFObject *root, mxml_node_t **tree_out) {
    // On success the caller owns *tree_out and must pass it to mxmlDelete. On failure neither
    // *tree_out nor root has been touched. level only sets the level of the failure messages.
    FILE *fp = fopen(path, "rbe");
    if (fp == nullptr) {
        LOG(kModule, level, "open param.xml file failed\n");
        return -1;
    }
    mxml_node_t *tree = Loadfile_to_memory(fp);
    fclose(fp);
    if (tree == nullptr) {
        LOG(kModule, level, "load param.xml file failed\n");
        return -1;
    }
    mxml_node_t *obj = mxmlFindElement(tree, tree, "obj", nullptr, nullptr, MXML_DESCEND);
    if (obj == nullptr) {
        LOG(kModule, level, "Find OBJ node in the xml tree fail\n");
        mxmlDelete(tree);
        return -1;
    }
    // A record that fails its own checks stays in the tree and does not fail
    // the load.
    create_param_tree(obj, root);
    *tree_out = tree;
    return 0;
}

}  // namespace

extern "C" void param_tree_rdlock(void) { pthread_rwlock_rdlock(&tree_rwlock); }
extern "C" void param_tree_unlock(void) { pthread_rwlock_unlock(&tree_rwlock); }

extern "C" int init_object_tree(void) {
    {
        // The hold ends before the load, because init_multi_obj adds instances through
        // add_object_tree, which takes the write lock itself and would otherwise wait forever.
        WriteHold hold;
        clear_root(&param_root_obj);
    }
    mxml_node_t *tree = nullptr;
    if (load_tree_file(param_conf_path, 1, &param_root_obj, &tree) != 0) return -1;
    // The names are in place before init_multi_obj makes its calls into the device library. They
    // are copied into the global buffers, so the XML tree can be deleted right after.
    int rc = get_dev_func_name(tree);
    mxmlDelete(tree);
    if (rc != 0) return -1;
    if (init_multi_obj(&param_root_obj) != 0) {
        LOG(kModule, 1, "init multi object fail!\n");
        return -1;
    }
    accessTree_init();
    return 0;
}

extern "C" int check_cpe_mib_by_param(void) {
    // A private tree from a local path: the save thread must not touch the
    // global param_conf_path.
    const std::string path = gw_path("/qvconf/param.xml");
    // A trial load: the tree is built on a private root, its instances are asked from the device,
    // and everything is thrown away. The live tree stays unchanged, and the function names do too,
    // since get_dev_func_name is not called. A result of 0 means that the file loaded and no table
    // failed; a bad record alone does not count as a failure.
    TRFObject *root = static_cast<TRFObject *>(calloc(1, sizeof(TRFObject)));
    if (root == nullptr) return -1;
    mxml_node_t *tree = nullptr;
    if (load_tree_file(path.c_str(), 0, root, &tree) != 0) {
        free(root);
        return -1;
    }
    mxmlDelete(tree);
    int rc = 0;
    if (init_multi_obj(root) != 0) {
        LOG(kModule, 0, "init multi object fail!\n");
        rc = -1;
    }
    {
        WriteHold hold;
        clear_root(root);
    }
    free(root);
    return rc;
}

extern "C" int dev_object_func(int *numbers, const char *name, int *locate, int count) {
    devlib_symbol sym(name);
    if (!sym.opened()) {
        LOG(kModule, 1, "%s\n", sym.error.c_str());
        return -1;
    }
    if (!sym.found()) {
        LOG(kModule, 1, "%s, func is %s\n", sym.error.c_str(), name != nullptr ? name : "");
        return -1;
    }
    // The cast cannot be checked, so the function named in param.xml must really have this
    // signature. It receives room for count instance numbers and the numbers that lead to the
    // table.
    int rc = reinterpret_cast<dev_instance_func_t>(sym.fn)(numbers, locate, count);
    sym.close();
    if (rc != 0) {
        LOG(kModule, 1, "call vendor device func fail!\n");
        return -1;
    }
    return 0;
}

extern "C" int init_multi_obj(TRFObject *obj) {
    int result = 0;
    for (; obj != nullptr; obj = obj->next) {
        if (is_enumerable(obj)) {
            // One slot at least: a table of max 0 must not fail on malloc(0).
            const int count = obj->max > 0 ? obj->max : 0;
            // Zeroed memory matters here, because a slot the device function does not write must
            // read as unused.
            int *numbers = static_cast<int *>(calloc(count > 0 ? count : 1, sizeof(int)));
            if (numbers == nullptr) {
                LOG(kModule, 0, "malloc memory fail\n");
                result = -1;
            } else {
                // A failure is noted in result, but the walk goes on, so one bad table does not
                // keep the others from being filled.
                if (dev_object_func(numbers, obj->obj_instance_func, obj->locate, obj->max) != 0) {
                    LOG(kModule, 1, "get instance_num fail! func=%s\n", obj->obj_instance_func);
                    result = -1;
                }
                for (int i = 0; i < count; i++) {
                    // Zero marks an unused slot and may stand between used ones, so the loop looks
                    // at the whole array. Numbers the device function wrote before it failed are
                    // still added.
                    if (numbers[i] == 0) continue;
                    if (add_object_tree(numbers[i], obj) != 0) {
                        LOG(kModule, 1, "add object %d fail!\n", numbers[i]);
                        result = -1;
                    }
                }
                free(numbers);
            }
        }
        // Descends only after the instances have been added, so the copies are visited too. If X
        // reports 1 and 2, this call reaches X.1 and X.2 and asks the device about the tables
        // inside each, with the matching locate.
        if (obj->next_layer != nullptr && init_multi_obj(obj->next_layer) != 0) {
            LOG(kModule, 1, "add object fail!\n");
            result = -1;
        }
    }
    return result;
}

extern "C" int add_object_tree(int number, TRFObject *table) {
    if (table == nullptr) return -1;
    TRFObject *inst = static_cast<TRFObject *>(calloc(1, sizeof(TRFObject)));
    if (inst == nullptr) {
        LOG(kModule, 1, "malloc memory obj_tmp fail!\n");
        return -1;
    }
    // The result is noted under the lock, and logging and cleaning up follow after its release.
    // That works because inst is linked into the tree only when complete: until then no other
    // thread can see it, and a failed copy can be freed without the lock.
    enum { ADDED, EXISTS, NOT_TABLE, NO_MEMORY } outcome;
    {
        WriteHold hold;
        TRFObject *tmpl = table->next_layer;
        if (tmpl == nullptr || !name_is_template(tmpl->name)) {
            outcome = NOT_TABLE;
        } else {
            TRFObject *last = tmpl;
            outcome = ADDED;
            // The search starts after the template, and last ends on the final sibling. With
            // children 0, 1, 2 and number 3, last is 2 and the new instance goes behind it.
            for (TRFObject *s = tmpl->next; s != nullptr; s = s->next) {
                if (atoi32(s->name) == number) {
                    outcome = EXISTS;
                    break;
                }
                last = s;
            }
            if (outcome == ADDED) {
                if (add_sub_object(tmpl, inst, table, number)) {
                    // The copy still bears the template's name "0", which param_search never
                    // finds. It gets its number before it is linked.
                    snprintf(inst->name, sizeof inst->name, "%d", number);
                    last->next = inst;
                } else {
                    outcome = NO_MEMORY;
                }
            }
        }
    }
    switch (outcome) {
    case ADDED:
        LOG("stun", 4, "copy template of %s into instance %d\n", table->name, number);
        return 0;
    // An instance that is already there counts as success, so adding the same number twice does no
    // harm; the unused record is freed.
    case EXISTS:
        free(inst);
        LOG(kModule, 1, "This instance number is eixst in tree:%d!\n", number);
        return 0;
    case NOT_TABLE:
        free(inst);
        LOG(kModule, 1, "config file fault first name isn't '0'!\n");
        return -1;
    case NO_MEMORY:
    default:
        free_object_chain(inst->next_layer);
        free_params(inst->first_param);
        free(inst);
        LOG(kModule, 1, "call add sub object fail!\n");
        return -1;
    }
}

extern "C" void del_object(TRFObject *table, TRFObject *instance) {
    if (table == nullptr || instance == nullptr) return;
    bool removed = false;
    {
        // The write lock waits until all read holds are gone, so a record found and used under one
        // hold cannot disappear meanwhile. After a successful call the caller's instance pointer
        // is invalid.
        WriteHold hold;
        // The template is never removed, and a record that is not one of the
        // table's children is left alone rather than freed while linked.
        TRFObject **link = nullptr;
        // l is the address of the pointer that leads to the current child, either next_layer or a
        // sibling's next. Removing the first child and removing a later one are therefore the same
        // assignment.
        for (TRFObject **l = &table->next_layer; *l != nullptr; l = &(*l)->next) {
            if (*l != instance) continue;
            // Only a first child whose name begins with "0" is protected, as that is where
            // add_object_tree expects the template.
            if (l != &table->next_layer || !name_is_template(instance->name)) link = l;
            break;
        }
        if (link != nullptr) {
            *link = instance->next;
            // Children and parameters are freed one by one instead of calling free_object_chain on
            // the instance, which would follow next and free the remaining instances as well.
            free_object_chain(instance->next_layer);
            free_params(instance->first_param);
            free(instance);
            removed = true;
        }
    }
    if (removed)
        LOG(kModule, 4, "have deleted object!\n");
    else
        LOG(kModule, 1, "object %s is not an instance of %s\n", instance->name, table->name);
}

// The kind of the result depends on the path: one that ends in "." gives a TRFObject, any other a
// TRFParam, so the caller must cast to match. A null path gives the root object.
extern "C" void *param_search(const char *path) {
    if (path == nullptr) {
        LOG(kModule, 1, "name == NULL!\n");
        return &param_root_obj;
    }
    const size_t len = strnlen(path, PARAM_PATH_SIZE);
    // An overlong path is refused and not cut, since a cut one could name a different parameter.
    if (len >= PARAM_PATH_SIZE) {
        LOG(kModule, 1, "wrong parameter path\n");
        return nullptr;
    }
    char work[PARAM_PATH_SIZE];
    memcpy(work, path, len + 1);

    const char *first = work;
    while (*first == '.') first++;
    const char *dot = strchr(first, '.');
    const size_t first_len = dot != nullptr ? static_cast<size_t>(dot - first) : strlen(first);
    if (first_len == 0) {
        LOG(kModule, 1, "Find params failed!\n");
        return nullptr;
    }
    if (first_len != sizeof kRootName - 1 || strncmp(first, kRootName, first_len) != 0) {
        LOG(kModule, 1, "Device is not match\n");
        return nullptr;
    }
    // Leading dots were skipped above only for the test of the root name. Such a path is refused
    // here, as is one with two dots in a row, so no component below is empty.
    if (work[0] == '.' || strstr(work, "..") != nullptr) {
        LOG(kModule, 1, "wrong parameter path\n");
        return nullptr;
    }
    int dots = 0;
    for (const char *p = work; *p != '\0'; p++)
        if (*p == '.') dots++;
    if (dots == 0) {
        LOG(kModule, 1, "wrong parameter path\n");
        return nullptr;
    }
    const bool object_path = work[len - 1] == '.';

    const char *failure = nullptr;
    void *found = nullptr;
    param_tree_rdlock();
    const TRFObject *obj = &param_root_obj;
    // dot is not null here: the path holds at least one dot and does not begin with one.
    const char *comp = dot + 1;
    // Each round resolves one object, and the rest is the parameter name.
    // "InternetGatewayDevice.A.1.B" has 3 dots, so two rounds find A and 1, and B is left as the
    // parameter. With a dot at the end there are 4, and the third round finds B as an object.
    // "InternetGatewayDevice." has 1, so no round runs and the root is the result.
    for (int level = 1; level < dots; level++) {
        // end cannot be null: while level is below dots, at least one more dot follows comp.
        const char *end = strchr(comp, '.');
        const size_t clen = static_cast<size_t>(end - comp);
        // The template "0" is never found by path.
        const bool is_template = clen == 1 && comp[0] == '0';
        obj = is_template || obj->next_layer == nullptr ? nullptr : find_child(obj, comp, clen);
        if (obj == nullptr) {
            failure = "layer search parameter path error\n";
            break;
        }
        comp = end + 1;
    }
    if (failure == nullptr) {
        if (object_path) {
            found = const_cast<TRFObject *>(obj);
        } else {
            found = const_cast<TRFParam *>(find_param(obj, comp));
            if (found == nullptr)
                failure = dots == 1 ? "parameter in full is not found\n"
                                    : "parameter in full path is not found\n";
        }
    }
    param_tree_unlock();
    if (failure != nullptr) LOG_TEXT(kModule, 1, failure);
    return found;
}

extern "C" int del_attri_conf(const char *obj_path) {
    // The file is a 32-bit count followed by that many records of this size, each of which begins
    // with the parameter path. Whatever writes the file must use the same size.
    const size_t kRecordSize = 332;
    if (obj_path == nullptr) return -1;
    FILE *fp = fopen(attri_conf_path, "rbe");
    if (fp == nullptr) {
        LOG(kModule, 1, "open attr_conf file failed\n");
        return -1;
    }
    int32_t count = 0;
    if (fread(&count, sizeof count, 1, fp) != 1) {
        LOG(kModule, 1, "Can not read the number of attributes form the config file\n");
        fclose(fp);
        return -1;
    }
    std::vector<char> kept;
    int32_t kept_count = 0;
    std::vector<char> record(kRecordSize);
    for (int32_t i = 0; i < count; i++) {
        if (fread(record.data(), 1, kRecordSize, fp) != kRecordSize) {
            LOG(kModule, 1, "Can not read attribute form attr_conf\n");
            fclose(fp);
            return -1;
        }
        // strnlen keeps the path inside the record even when no terminator is found in it.
        std::string rec_path(record.data(), strnlen(record.data(), kRecordSize));
        // A record goes when obj_path occurs anywhere in its path. The dot at the end of an object
        // path matters: "X.1." leaves "X.10.Y" alone, while "X.1" would remove it too. An empty
        // obj_path matches every record.
        if (rec_path.find(obj_path) != std::string::npos) continue;
        kept.insert(kept.end(), record.begin(), record.end());
        kept_count++;
    }
    fclose(fp);

    // Opening for writing empties the file, so it happens only after all records have been read. A
    // file that is too short for its count fails above and stays as it was.
    fp = fopen(attri_conf_path, "wbe");
    if (fp == nullptr) {
        LOG(kModule, 1, "open attr_conf file failed\n");
        return -1;
    }
    bool ok = fwrite(&kept_count, sizeof kept_count, 1, fp) == 1 &&
              (kept.empty() || fwrite(kept.data(), 1, kept.size(), fp) == kept.size());
    // fclose stands first so that the file is closed even after a failed write. Buffered data may
    // be written only at this point, so its result counts too.
    ok = fclose(fp) == 0 && ok;
    return ok ? 0 : -1;
}
