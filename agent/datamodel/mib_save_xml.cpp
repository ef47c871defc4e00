#include "datamodel/mib_save_xml.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "datamodel/TRF_param.h"
#include "datamodel/mib_defs.h"
#include "platform/devlib.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/sync_and_mutex.h"
#include "runtime/utils.h"

extern "C" {
unsigned int cfgSavePeriod = 5;
}

namespace {

const char *const kMod = "tr069_mib";
const size_t kDeclLen = sizeof(MIB_XML_DECLARATION) - 1;
static_assert(sizeof(MIB_XML_DECLARATION) - 1 == 40, "declaration line");

// Generation of the last snapshot taken (under cpe_mib_tree_lock) and of the
// snapshot now on disk (under mib_save_mutex_lock): a save that took its
// snapshot before the one on disk must not put the older text back.
uint64_t snapshot_generation = 0;
uint64_t written_generation = 0;

// Room for the library's text in the first attempt of a save: what the last
// save needed, with some slack, so that a store that grew is usually written
// in one pass. Starts at the size of the old fixed buffer.
std::atomic<size_t> text_room_hint{1000000};

// The reader splits text at raw white space, so tab, line feed and carriage
// return in a value are written as character references, and so is every
// blank it would fold into the one before or drop at the end. The library
// would escape the "&" of a reference: the value's text node carries a mark
// byte in their place, and the marks are expanded in the finished text. No
// mark can come from anywhere else: names and values holding control bytes
// are replaced before they reach the document.
struct char_ref {
    char raw;
    char mark;
    const char *ref;
};
const char_ref kCharRefs[] = {
    {'\t', '\x01', "&#9;"}, {'\n', '\x02', "&#10;"}, {'\r', '\x03', "&#13;"}, {' ', '\x04', "&#32;"}};

// A blank followed by another, or the last character: the reader would lose it.
bool blank_needs_ref(const char *p) { return p[0] == ' ' && (p[1] == ' ' || p[1] == '\0'); }

bool needs_marks(const char *text) {
    if (strpbrk(text, "\t\n\r") != nullptr || strstr(text, "  ") != nullptr) return true;
    const size_t len = strlen(text);
    return len > 0 && text[len - 1] == ' ';
}

// text with the characters the reader would lose replaced by their marks.
const char *marked_text(const char *text, char *out, size_t size) {
    if (!needs_marks(text)) return text;
    size_t n = 0;
    for (const char *p = text; *p != '\0' && n + 1 < size; ++p) {
        char c = *p;
        if (c != ' ' || blank_needs_ref(p))
            for (const char_ref &r : kCharRefs)
                if (c == r.raw) c = r.mark;
        out[n++] = c;
    }
    out[n] = '\0';
    return out;
}

bool has_marks(const mib_text &text) {
    for (const char_ref &r : kCharRefs)
        if (memchr(text.data, r.mark, text.size) != nullptr) return true;
    return false;
}

// The reference of each byte that is a mark, null for every other byte: the
// text runs to megabytes, so each byte is looked at once, by table.
struct mark_table {
    const char *ref[256] = {};
    size_t len[256] = {};
    mark_table() {
        for (const char_ref &r : kCharRefs) {
            ref[static_cast<unsigned char>(r.mark)] = r.ref;
            len[static_cast<unsigned char>(r.mark)] = strlen(r.ref);
        }
    }
};

// Replaces every mark by its reference; false when there is no memory.
bool expand_marks(mib_text &text) {
    if (!has_marks(text)) return true;
    static const mark_table marks;
    const unsigned char *in = reinterpret_cast<const unsigned char *>(text.data);
    size_t size = text.size;
    for (size_t at = 0; at < text.size; ++at)
        if (marks.len[in[at]] != 0) size += marks.len[in[at]] - 1;
    char *out = static_cast<char *>(malloc(size + 1));
    if (out == nullptr) {
        LOG(kMod, 0, " malloc save buffer failed \n");
        return false;
    }
    size_t n = 0;
    size_t run = 0;  // start of the text not copied yet
    for (size_t at = 0; at < text.size; ++at) {
        const size_t len = marks.len[in[at]];
        if (len == 0) continue;
        memcpy(out + n, text.data + run, at - run);
        n += at - run;
        memcpy(out + n, marks.ref[in[at]], len);
        n += len;
        run = at + 1;
    }
    memcpy(out + n, text.data + run, text.size - run);
    n += text.size - run;
    out[n] = '\0';
    free(text.data);
    text.data = out;
    text.size = n;
    return true;
}

void indentation(char *out, size_t size, int depth) {
    out[0] = '\0';
    const int blanks = 4 * depth;
    if (depth < 0 || blanks > 98 || static_cast<size_t>(blanks) + 2 > size) return;
    out[0] = '\n';
    memset(out + 1, ' ', static_cast<size_t>(blanks));
    out[blanks + 1] = '\0';
}

int sync_directory(const std::string &dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int res = fsync(fd);
    close(fd);
    return res;
}

// Makes cpe_mib.xml_lastok the store that cpe_mib.xml holds now. A hard link
// keeps cpe_mib.xml in place throughout; where links are not possible the
// file is renamed (cpe_mib.xml is then missing until the next rename).
// Returns 0 linked or nothing to keep, 1 renamed, -1 failed.
int keep_last_ok(const char *cur, const char *lastok) {
    if (unlink(lastok) != 0 && errno != ENOENT) {
        LOG(kMod, 0, "  unlink  failed   errno is %s\n", strerror(errno));
    }
    if (mib_save_hooks.link(cur, lastok) == 0) return 0;
    if (errno == ENOENT) return 0;
    if (mib_save_hooks.rename(cur, lastok) == 0) return 1;
    if (errno == ENOENT) return 0;
    LOG(kMod, 0, "  rename  failed   errno is %s\n", strerror(errno));
    return -1;
}

int save_failed() {
    // Keep the changes marked so that a later save writes them.
    tr069mib_need_save();
    return -1;
}

}  // namespace

const mib_save_ops mib_save_default_ops = {check_cpe_mib_by_param, fwrite, fflush, fsync, link,
                                           rename};
mib_save_ops mib_save_hooks = mib_save_default_ops;

// ---- document ----

extern "C" mxml_node_t *mxmlNewUInteger(mxml_node_t *parent, unsigned int value) {
    if (parent == nullptr) return nullptr;
    return mxmlNewTextf(parent, mxmlGetLastChild(parent) != nullptr, "%u", value);
}

extern "C" mxml_node_t *createXMLObjElementFromObjNode(ObjNode *node) {
    if (node == nullptr || (node->nodeType != MIB_NODE_OBJECT && node->nodeType != MIB_NODE_INSTANCE))
        return nullptr;
    char path[MIB_PATH_SIZE];
    int len = 0;
    if (getObjPath(node, path, &len) != 0) return nullptr;
    if (node->nodeType == MIB_NODE_OBJECT) {
        mxml_node_t *el = mxmlNewElement(MXML_NO_PARENT, "obj");
        if (el == nullptr) {
            LOG(kMod, 3, "malloc error :can't create  xmlnode according objNode =%s  \n", path);
            return nullptr;
        }
        if (mib_name_text_ok(node->name)) {
            mxmlElementSetAttr(el, "name", node->name);
        } else {
            mxmlElementSetAttr(el, "name", "INVALID_OBJ_NAME_VALUE");
            LOG(kMod, 0, "FATAL : find a INVALID  className , objpath=%s\n", path);
        }
        return el;
    }
    mxml_node_t *el = mxmlNewElement(MXML_NO_PARENT, "instance");
    if (el == nullptr) {
        LOG(kMod, 3, "malloc error: can't create  xmlnode according objNode =%s  \n", path);
        return nullptr;
    }
    mxmlElementSetAttrf(el, "id", "%d", static_cast<int>(node->instanceNum));
    return el;
}

namespace {

// The param element of a parameter whose object's path (objpath, objlen) is
// known: a document holds tens of thousands of parameters, and walking up to
// the root for each of them is much of the time of a save. The parameter's
// own path is built only for messages.
mxml_node_t *param_element(ParamNode *param, const char *objpath, int objlen) {
    if (static_cast<size_t>(objlen) + strlen(param->name) >= MIB_PATH_SIZE) {
        LOG(kMod, 0, "param line len overflow %s + %s \n", objpath, param->name);
        LOG(kMod, 0, " param name  len overflow \n");
        return nullptr;
    }
    char path[MIB_PATH_SIZE];
    auto param_path = [&]() -> const char * {
        snprintf(path, sizeof path, "%s%s", objpath, param->name);
        return path;
    };
    mxml_node_t *el = mxmlNewElement(MXML_NO_PARENT, "param");
    if (el == nullptr) {
        LOG(kMod, 3, "malloc error :can't create  xmlnode according paramNode =%s  \n", param_path());
        return nullptr;
    }
    if (mib_name_text_ok(param->name)) {
        mxmlElementSetAttr(el, "name", param->name);
    } else {
        mxmlElementSetAttr(el, "name", "INVALID_PARAM_NAME_VALUE");
        LOG(kMod, 0, "FATAL : find a INVALID paramName ,parampath=%s\n", param_path());
    }
    if (param->noti == 1 || param->noti == 2) mxmlElementSetAttr(el, "noti", param->noti == 1 ? "1" : "2");
    const char *text = param->ex_value != nullptr ? param->ex_value : param->value;
    char marked[MIB_EX_VALUE_SIZE];
    if ((text != param->value && !mib_value_text_ok(param->value)) || !mib_value_text_ok(text)) {
        text = "INVALID_TEXT_REPLACED_BY_AGENT";
        LOG(kMod, 0, "FATAL : find a INVALID paramValue ,parampath=%s \n", param_path());
    } else {
        text = marked_text(text, marked, sizeof marked);
    }
    if (mxmlNewText(el, 0, text) == nullptr) {
        LOG(kMod, 3, "malloc error :can't create  xmlnode according paramNode =%s  \n", param_path());
        mxmlDelete(el);
        return nullptr;
    }
    return el;
}

}  // namespace

extern "C" mxml_node_t *createParamElement(ParamNode *param) {
    if (param == nullptr) return nullptr;
    char objpath[MIB_PATH_SIZE];
    int len = 0;
    if (getObjPath(param->parent, objpath, &len) != 0) {
        LOG(kMod, 0, " param name  len overflow \n");
        return nullptr;
    }
    return param_element(param, objpath, len);
}

extern "C" int createParamElements(ObjNode *node, mxml_node_t *element, int depth) {
    if (node == nullptr || element == nullptr) return -1;
    char indent[100];
    indentation(indent, sizeof indent, depth);
    char objpath[MIB_PATH_SIZE];
    int len = 0;
    const bool have_path = getObjPath(node, objpath, &len) == 0;
    for (ParamNode *p = node->firstParam; p != nullptr; p = p->next) {
        if (mxmlNewText(element, 0, indent) == nullptr) {
            LOG(kMod, 1, "newText  error    param =%s\n", p->name);
            return -1;
        }
        if (!have_path) LOG(kMod, 0, " param name  len overflow \n");
        mxml_node_t *pe = have_path ? param_element(p, objpath, len) : nullptr;
        if (pe == nullptr) {
            LOG(kMod, 1, "create Param Element error param =%s\n", p->name);
            return -1;
        }
        mxmlAdd(element, MXML_ADD_AFTER, MXML_ADD_TO_PARENT, pe);
    }
    return 0;
}

extern "C" mxml_node_t *createXMLTree(ObjNode *node, int depth) {
    mxml_node_t *el = createXMLObjElementFromObjNode(node);
    if (el == nullptr) return nullptr;
    if (node->firstParam != nullptr && createParamElements(node, el, depth) != 0) {
        LOG(kMod, 1, "createParamElements   error  %s\n", node->name);
        mxmlDelete(el);
        return nullptr;
    }
    char indent[100];
    indentation(indent, sizeof indent, depth);
    for (ObjNode *c = node->firstChild; c != nullptr; c = c->next) {
        mxml_node_t *ce = createXMLTree(c, depth + 1);
        if (ce == nullptr) {
            LOG(kMod, 1, "sub createXMLTree error parent =%s sub \n", node->name);
            mxmlDelete(el);
            return nullptr;
        }
        if (mxmlNewText(el, 0, indent) == nullptr) {
            LOG(kMod, 1, "add leading whitespace error parent= %s\n", node->name);
            mxmlDelete(ce);
            mxmlDelete(el);
            return nullptr;
        }
        mxmlAdd(el, MXML_ADD_AFTER, MXML_ADD_TO_PARENT, ce);
    }
    char closing[100];
    indentation(closing, sizeof closing, depth - 1);
    const bool no_children = node->firstChild == nullptr;
    if (mxmlNewText(el, no_children ? 1 : 0, closing) == nullptr) {
        if (no_children) LOG(kMod, 1, "add leading whitespace error %s\n", node->name);
        else LOG(kMod, 1, "add leading whitespace error parent= %s\n", node->name);
        mxmlDelete(el);
        return nullptr;
    }
    return el;
}

// ---- save ----

mib_text::~mib_text() { free(data); }

bool mib_document_text(mxml_node_t *doc, mib_text &out) {
    size_t room = text_room_hint.load(std::memory_order_relaxed);
    // The library reports the length of the whole text even when it did not
    // fit; a second pass then has the room it asked for.
    for (int pass = 0; pass < 2; ++pass) {
        free(out.data);
        out.size = 0;
        out.data = static_cast<char *>(malloc(kDeclLen + room));
        if (out.data == nullptr) {
            LOG(kMod, 0, " malloc save buffer failed \n");
            return false;
        }
        memcpy(out.data, MIB_XML_DECLARATION, kDeclLen);
        const int str_len = mxmlSaveString(doc, out.data + kDeclLen, static_cast<int>(room), MXML_NO_CALLBACK);
        LOG(kMod, 4, " str_len =%d   \n", str_len);
        if (str_len <= 0 || str_len == INT_MAX) {
            LOG(kMod, 0, " str_len =%d   \n", str_len);
            return false;
        }
        const size_t len = static_cast<size_t>(str_len);
        if (len < room) {
            out.size = kDeclLen + len;
            text_room_hint.store(len + len / 8 + 4096, std::memory_order_relaxed);
            return expand_marks(out);
        }
        room = len + 1;
    }
    return false;
}

extern "C" int save_cpe_mib_xml(void) {
    const std::string dir = gw_path("/qvconf");
    char cur[MIB_PATH_SIZE], tmp[MIB_PATH_SIZE], lastok[MIB_PATH_SIZE];
    snprintf(cur, sizeof cur, "%s/%s", dir.c_str(), "cpe_mib.xml");
    snprintf(tmp, sizeof tmp, "%s/%s", dir.c_str(), "cpe_mib.xml_tmp");
    snprintf(lastok, sizeof lastok, "%s/%s", dir.c_str(), "cpe_mib.xml_lastok");

    unsigned int period = 0;
    dev_X_ZOL_AGENT_CfgSavePeriod(0, &period, nullptr);
    if (period == 0) LOG(kMod, 0, " FATAL : save_cpe_mib_xml() ,check period is 0 \n");

    if (mib_save_hooks.check() != 0) {
        LOG(kMod, 0, " check_cpe_mib_by_param failed \n");
        return save_failed();
    }

    pthread_mutex_lock(&cpe_mib_tree_lock);
    mxml_node_t *doc = createXMLTree(&cpe_mib_root_node, 1);
    const uint64_t generation = ++snapshot_generation;
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    if (doc == nullptr) {
        LOG(kMod, 0, " create xml tree from obj tree  failed    \n");
        return save_failed();
    }

    mib_text text;
    const bool rendered = mib_document_text(doc, text);
    mxmlDelete(doc);
    if (!rendered) return save_failed();

    LOG(kMod, 3, "begin    save cpe mib  as xml  \n");
    pthread_mutex_lock(&mib_save_mutex_lock);
    if (generation < written_generation) {
        // A save that started later has already written a newer store.
        const uint64_t on_disk = written_generation;
        pthread_mutex_unlock(&mib_save_mutex_lock);
        LOG(kMod, 3, " skip older mib snapshot %llu, disk holds %llu \n",
            static_cast<unsigned long long>(generation), static_cast<unsigned long long>(on_disk));
        return 0;
    }
    int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FILE *fp = nullptr;
    if (fd >= 0) {
        fchmod(fd, 0600);
        fp = fdopen(fd, "w");
        if (fp == nullptr) close(fd);
    }
    if (fp == nullptr) {
        pthread_mutex_unlock(&mib_save_mutex_lock);
        LOG(kMod, 0, " FATAL: before save mib ,open cpe_mib.xml failed \n");
        return save_failed();
    }
    // 1 write, 2 flush, 3 sync: the step that failed.
    int failed_step = 0;
    int res = 0;
    errno = 0;
    const size_t written = mib_save_hooks.write(text.data, 1, text.size, fp);
    if (written != text.size) {
        res = static_cast<int>(written);
        failed_step = 1;
    } else if ((res = mib_save_hooks.flush(fp)) != 0) {
        failed_step = 2;
    } else if ((res = mib_save_hooks.sync(fileno(fp))) != 0) {
        failed_step = 3;
    }
    if (failed_step != 0) {
        const char *why = strerror(errno);
        if (failed_step == 1) LOG(kMod, 0, "  fwrite failed res is %d,%s\n", res, why);
        else if (failed_step == 2) LOG(kMod, 0, "  fflush failed res is %d,%s\n", res, why);
        else LOG(kMod, 0, "  fsync failed res is %d,%s\n", res, why);
        fclose(fp);
        pthread_mutex_unlock(&mib_save_mutex_lock);
        return save_failed();
    }
    fclose(fp);

    const int kept = keep_last_ok(cur, lastok);
    if (kept < 0) {
        pthread_mutex_unlock(&mib_save_mutex_lock);
        return save_failed();
    }
    // The previous store may have come from elsewhere with a wider mode.
    chmod(lastok, 0600);
    if (mib_save_hooks.rename(tmp, cur) != 0) {
        LOG(kMod, 0, "  rename  failed   errno is %s\n", strerror(errno));
        // Put the previous store back where the fall-back moved it away.
        if (kept == 1) rename(lastok, cur);
        pthread_mutex_unlock(&mib_save_mutex_lock);
        return save_failed();
    }
    written_generation = generation;
    if (sync_directory(dir) != 0) LOG(kMod, 0, " fsync dir %s failed,%s\n", dir.c_str(), strerror(errno));
    pthread_mutex_unlock(&mib_save_mutex_lock);
    LOG(kMod, 3, " successed when  save cpe mib  as xml  \n");
    return 0;
}

// ---- save thread ----

extern "C" void setCfgSavePeriodNew(unsigned int seconds) {
    if (seconds > 4) {
        __atomic_store_n(&cfgSavePeriod, seconds, __ATOMIC_RELAXED);
        return;
    }
    LOG(kMod, 0, " get save interval from cfg error =%d \n", static_cast<int>(seconds));
}

int mib_save_thread_pass() {
    int expected = 1;
    if (__atomic_compare_exchange_n(&save_mib_mark, &expected, 0, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST)) {
        LOG(kMod, 4, "period check  mib need saved..\n");
        return save_cpe_mib_xml();
    }
    LOG(kMod, 4, "period check  mib need not saved..\n");
    return 1;
}

extern "C" void *func_saveCpeMibXml(void * /*arg*/) {
    sleep(30);
    for (;;) {
        mib_save_thread_pass();
        sleep(__atomic_load_n(&cfgSavePeriod, __ATOMIC_RELAXED));
    }
    return nullptr;
}

extern "C" int saveCpeMib_pthread(void) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        LOG(kMod, 1, "Thread attribute creation failed\n");
        return -1;
    }
    if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
        LOG("event", 1, "Set detached attribute failed\n");
        pthread_attr_destroy(&attr);
        return -1;
    }
    pthread_t thread;
    int res = pthread_create(&thread, &attr, func_saveCpeMibXml, nullptr);
    pthread_attr_destroy(&attr);
    if (res != 0) {
        LOG("event", 1, "Create thread p_timer failed\n");
        return -1;
    }
    return 0;
}
