#!/usr/bin/python3
"""Generates the exported functions of the simulated device library.

Reads param.xml files (every dev_func, obj_dev_func, obj_instance_func and the
library group) and a list of extra functions, and writes one C++ file in which
every function forwards to the generic implementation of its kind.

usage: gen_devlib.py OUT.cpp EXTRA_LIST PARAM_XML...
"""
import re
import sys
import xml.etree.ElementTree as ET

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
TEXT_MAX = 2047          # GetParameterValues and the generic access read into 2048 bytes
DEVICE_ID_MAX = 64       # the Inform's DeviceId fields are 65 bytes

# Library-group keys whose name is a function, with the shape it is called in.
GROUP_KINDS = {
    "install": ("void", "install"),
    "downsys": ("void", "flash_size"),
    "downkil": ("void", "kill_apps"),
    "taskreb": ("void", "reboot"),
    "factory_reset": ("void", "factory_reset"),
    "diagnostic": ("void", "diagnostic"),
    "downaloc": ("bufferinit", None),
    "downfill": ("sendbuffer", None),
    "downpar": ("parse", None),
    "taskwst": ("writestream", None),
    "taskweb": ("flashwrite", "web"),
    "taskfla": ("flashwrite", "image"),
    "upfig": ("upload", "config"),
    "uplog": ("upload", "log"),
    "wandev": ("text", 100),
    "trcmd": ("syscmd", None),
    "paramkey": ("param", "s"),
    "manu": ("param", "s"),
    "oui": ("param", "s"),
    "class": ("param", "s"),
    "serial": ("param", "s"),
}


class Registry:
    def __init__(self):
        self.funcs = {}   # name -> (kind, args)
        self.order = []
        self.counts = {}  # count function -> (listing functions, table info)

    def add(self, name, kind, args, origin):
        if not name:
            return
        if not IDENT.match(name):
            print("gen_devlib: skipping %s (%s): not a C name" % (name, origin), file=sys.stderr)
            return
        old = self.funcs.get(name)
        if old is None:
            self.funcs[name] = (kind, args)
            self.order.append(name)
        elif old[0] != kind or (kind == "param" and old[1][0] != args[0]):
            print("gen_devlib: %s is %s in %s but already %s; keeping the first"
                  % (name, (kind, args), origin, old), file=sys.stderr)
        elif kind == "param" and args[1] < old[1][1]:
            self.funcs[name] = (kind, args)

    def add_count(self, name, listing, info, origin):
        """Models that share a count function may list its table under
        different names."""
        lists, known = self.counts.setdefault(name, ([], info))
        if known["path"] != info["path"]:
            print("gen_devlib: %s counts %s in %s but already %s; keeping the first"
                  % (name, info["path"], origin, known["path"]), file=sys.stderr)
        elif listing not in lists:
            lists.append(listing)


def words(name):
    """The capitalised words of a name: DHCPConditionalPool -> DHCP,
    Conditional, Pool."""
    return re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z0-9]+", name)


def counts_table(prefix, table):
    """How well "<prefix>NumberOfEntries" names the table (higher is better;
    0: not at all): the prefix begins the table's name, ends with it
    (LANWLANConfiguration, WLANConfiguration), or its words come in order
    among the table's (DHCPConditionalPool, DHCPConditionalServingPool)."""
    if table.startswith(prefix):
        return 3000 + len(prefix)
    if prefix.endswith(table):
        return 2000 + len(table)
    rest = iter(words(table))
    if all(w in rest for w in words(prefix)):
        return 1000 + len(prefix)
    return 0


def table_info(obj, path, parent_params):
    """What the object function of a table keeps besides its instance list:
    the table's path ("{}" for each instance number above it), the functions
    of everything beneath its instances, and its count in the parent object
    (the parent's "<prefix>NumberOfEntries" parameter that names the table
    best)."""
    beneath = []
    for el in obj.iter():
        if el is obj:
            continue
        for attr in ("dev_func", "obj_instance_func", "obj_dev_func"):
            name = el.get(attr)
            if name and IDENT.match(name) and name not in beneath:
                beneath.append(name)
    counter = ("", "")
    best = 0
    table = obj.get("name")
    parent = path[:-len(table) - 1]
    for p in parent_params:
        name = p.get("name") or ""
        if not name.endswith("NumberOfEntries"):
            continue
        prefix = name[:-len("NumberOfEntries")]
        func = p.get("dev_func") or ""
        score = counts_table(prefix, table) if prefix else 0
        if score > best and IDENT.match(func):
            counter, best = (parent + name, func), score
    return {"path": path, "beneath": beneath, "counter": counter}


def read_param_xml(reg, path):
    root = ET.parse(path).getroot()

    def walk(el, prefix):
        params = [c for c in el if c.tag == "param"]
        for c in el:
            if c.tag == "param":
                t = (c.get("type") or "s")[:1]
                reg.add(c.get("dev_func"), "param", (t, TEXT_MAX), path)
            elif c.tag == "obj":
                name = c.get("name") or ""
                here = prefix + ("{}" if name == "0" else name) + "."
                obj_f = c.get("obj_dev_func")
                inst_f = c.get("obj_instance_func")
                table = any(g.tag == "obj" and g.get("name") == "0" for g in c)
                info = table_info(c, here, params) if obj_f or table else None
                # An add or delete changes the list its table is listed from.
                if obj_f:
                    reg.add(obj_f, "object", (inst_f or obj_f, info), path)
                reg.add(inst_f, "listing", (), path)
                if table and info["counter"][1] and (inst_f or obj_f):
                    reg.add_count(info["counter"][1], inst_f or obj_f, info, path)
                walk(c, here)

    walk(root, "")
    lib = next((el for el in root.iter() if el.tag == "lib"), None)
    if lib is None:
        return
    group = next(p for p in root.iter() if lib in list(p))
    for el in group:
        kind = GROUP_KINDS.get(el.tag)
        name = el.get("name")
        if kind is None or not name:
            continue
        if kind[0] == "param":
            limit = DEVICE_ID_MAX if el.tag in ("manu", "oui", "class", "serial") else TEXT_MAX
            reg.add(name, "param", (kind[1], limit), path)
        else:
            reg.add(name, kind[0], (kind[1],), path)


def read_extra(reg, path):
    """Returns the table names the extra functions say they belong to, and the
    object functions whose rows are kept apart from the objects above."""
    tables = {}
    apart = set()
    with open(path) as f:
        for n, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            origin = "%s:%d" % (path, n)
            hints = [w[1:] for w in words if w.startswith("@")]
            words = [w for w in words if not w.startswith("@")]
            name, kind = words[0], words[1]
            if hints:
                tables[name] = hints[0]
            if kind in ("s", "d", "B"):
                reg.add(name, "param", (kind, int(words[2]) if len(words) > 2 else TEXT_MAX), origin)
            elif kind in ("b", "i", "u"):
                reg.add(name, "param", (kind, 0), origin)
            elif kind == "text":
                reg.add(name, "text", (int(words[2]),), origin)
            elif kind == "slots":
                reg.add(name, "slots", (int(words[2]), int(words[3])), origin)
            elif kind == "apart":
                apart.add(name)
            else:
                sys.exit("%s: unknown kind %s" % (origin, kind))
    return tables, apart


def place_under_tables(reg, tables, apart):
    """A function that belongs to a table is beneath that table and every
    table above it, so that a deleted instance takes its values along; the
    rows of a table kept apart, with their values and count, are not."""
    objects = [args[1] for kind, args in reg.funcs.values() if kind == "object"]
    for func, table in tables.items():
        for t in objects:
            if not t["path"].endswith("." + table + "."):
                continue
            for above in objects:
                if t["path"].startswith(above["path"]) and func not in above["beneath"]:
                    above["beneath"].append(func)
    for name in apart:
        kind, args = reg.funcs.get(name, (None, None))
        if kind != "object":
            continue
        own = set(args[1]["beneath"]) | {name, args[0], args[1]["counter"][1]}
        for above in objects:
            if above is not args[1] and args[1]["path"].startswith(above["path"]):
                above["beneath"] = [f for f in above["beneath"] if f not in own]


def count_functions(reg):
    """A table's count answers how many instances its list holds: the count
    function of every table with a listing becomes a count."""
    for name, (lists, info) in reg.counts.items():
        kind, args = reg.funcs.get(name, (None, None))
        if kind == "param" and args[0] in ("u", "i"):
            reg.funcs[name] = ("count", (lists, info))


def table_struct(name, info):
    beneath = "k_beneath_%s" % name
    return ["static const char *const %s[] = {%s};" % (
                beneath, "".join('"%s", ' % f for f in info["beneath"]) + "nullptr"),
            'static const sarnic::table k_table_%s = {"%s", "%s", %s};' % (
                name, info["path"], info["counter"][0], beneath)]


def emit(reg, out):
    lines = ["// Generated by sim/devlib/gen_devlib.py; do not edit.",
             '#include "sarnic.h"', "",
             '#define SARNIC_EXPORT extern "C" __attribute__((visibility("default")))', ""]
    for name in reg.order:
        kind, args = reg.funcs[name]
        q = '"%s"' % name
        if kind == "param":
            sig, body = "int op, void *value, int *locate", \
                "sarnic::param(%s, '%s', %d, op, value, locate)" % (q, args[0], args[1])
        elif kind == "count":
            lines += table_struct(name, args[1])
            lines.append("static const char *const k_lists_%s[] = {%s};" % (
                name, "".join('"%s", ' % f for f in args[0]) + "nullptr"))
            sig, body = "int op, void *value, int *locate", \
                "sarnic::count(%s, k_lists_%s, &k_table_%s, op, value, locate)" % (q, name, name)
        elif kind == "object":
            lines += table_struct(name, args[1])
            sig, body = "int op, int *instance, int *locate, int max", \
                'sarnic::object(%s, "%s", &k_table_%s, op, instance, locate, max)' % (q, args[0], name)
        elif kind == "listing":
            sig, body = "int *numbers, int *locate, int count", \
                "sarnic::listing(%s, numbers, locate, count)" % q
        elif kind == "void":
            sig, body = "void", 'sarnic::action(%s, "%s")' % (q, args[0])
        elif kind == "text":
            sig, body = "void *buffer", "sarnic::text(%s, buffer, %d)" % (q, args[0])
        elif kind == "slots":
            sig, body = "void *buffer", "sarnic::slots(%s, buffer, %d, %d)" % (q, args[0], args[1])
        elif kind == "bufferinit":
            sig, body = "int size, int flag", "sarnic::buffer_init(%s, size, flag)" % q
        elif kind == "sendbuffer":
            sig, body = "char *data, int length", "sarnic::send_buffer(%s, data, length)" % q
        elif kind == "parse":
            sig, body = "char *memory, int length, int kind", \
                "sarnic::parse_image(%s, memory, length, kind)" % q
        elif kind == "writestream":
            sig, body = "char *memory, int length, const char *name", \
                "sarnic::write_stream(%s, memory, length, name)" % q
        elif kind == "flashwrite":
            sig, body = "char *memory, int length", \
                'sarnic::flash_write(%s, "%s", memory, length)' % (q, args[0])
        elif kind == "upload":
            sig, body = "char *buffer, int size, int *length", \
                'sarnic::upload(%s, "%s", buffer, size, length)' % (q, args[0])
        elif kind == "syscmd":
            sig, body = "const char *command", "sarnic::sys_cmd(%s, command)" % q
        else:
            raise AssertionError(kind)
        lines.append("SARNIC_EXPORT int %s(%s) { return %s; }" % (name, sig, body))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    out, extra, xmls = sys.argv[1], sys.argv[2], sys.argv[3:]
    reg = Registry()
    for x in xmls:
        read_param_xml(reg, x)
    place_under_tables(reg, *read_extra(reg, extra))
    count_functions(reg)
    emit(reg, out)


if __name__ == "__main__":
    main()
