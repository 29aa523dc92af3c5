"""Fills the docstrings of the type stubs (meridel/__init__.pyi) from the built
module, and checks that the stubs and the module agree.

The stubs hold the types, written by hand. Every docstring is written once, in
the C++ bindings; this copies each into the stubs, so that editors show it:

    PYTHONPATH=build/python/python /usr/bin/python3 python/tools/stubs.py
    PYTHONPATH=build/python/python /usr/bin/python3 python/tools/stubs.py --check

The first rewrites the stubs' docstrings in place (nothing else changes); the
second changes nothing, prints what disagrees and exits with 1 if anything
does. They agree when:
  - every public name of the package (meridel.__all__, __version__) and every
    public member of its classes is declared in the stubs, and every name the
    stubs declare is in the module (a member of a private stub-only base class,
    such as _Record, in each class whose stub derives from it);
  - every declared function, method, class and property holds the module's
    docstring (as inspect.cleandoc cleans it), and nothing else holds one; a
    property is declared with @property, and with a setter where the module
    has one;
  - every declared function, method and constructor has the parameters that
    inspect.signature gives (names, kinds and defaults), and a docstring that
    shows "name(...)" (first, or at the start of a line) shows the same names
    and defaults, a method's without self.
python/tests/test_stubs.py runs the same check.
"""

import argparse
import ast
import difflib
import importlib
import inspect
import sys
from pathlib import Path

STUB = Path(__file__).resolve().parents[1] / "meridel" / "__init__.pyi"


# --- The module -------------------------------------------------------------------


def runtime_doc(obj):
    """The cleaned docstring of a module object, or None when it has none."""
    doc = getattr(obj, "__doc__", None)
    if not isinstance(doc, str) or not doc.strip():
        return None
    return inspect.cleandoc(doc)


def public_members(cls):
    """The names of a class's own members that the stubs must declare."""
    names = {name for name in vars(cls) if not name.startswith("_")}
    if "__init__" in vars(cls):
        names.add("__init__")
    return names


def runtime_parameters(obj):
    """[(name, kind, repr of the default)] as inspect.signature reads them, or
    None when it cannot."""
    try:
        signature = inspect.signature(obj)
    except (TypeError, ValueError):
        return None
    return [(p.name, p.kind.name, repr(p.default)) for p in signature.parameters.values()]


# --- The stubs --------------------------------------------------------------------


def decorator_names(node):
    names = []
    for decorator in getattr(node, "decorator_list", []):
        if isinstance(decorator, ast.Name):
            names.append(decorator.id)
        elif isinstance(decorator, ast.Attribute):
            names.append(decorator.attr)
    return names


def declared_parameters(node):
    """[(name, kind, repr of the default)] of a def, as runtime_parameters
    gives them (repr, so that a default 0 is not False)."""
    args = node.args
    empty = repr(inspect.Parameter.empty)
    positional = args.posonlyargs + args.args
    defaults = [empty] * (len(positional) - len(args.defaults))
    defaults += [repr(ast.literal_eval(d)) for d in args.defaults]
    result = []
    for i, arg in enumerate(positional):
        kind = "POSITIONAL_ONLY" if i < len(args.posonlyargs) else "POSITIONAL_OR_KEYWORD"
        result.append((arg.arg, kind, defaults[i]))
    if args.vararg:
        result.append((args.vararg.arg, "VAR_POSITIONAL", empty))
    for arg, default in zip(args.kwonlyargs, args.kw_defaults):
        value = empty if default is None else repr(ast.literal_eval(default))
        result.append((arg.arg, "KEYWORD_ONLY", value))
    if args.kwarg:
        result.append((args.kwarg.arg, "VAR_KEYWORD", empty))
    return result


def documented_parameters(doc, name):
    """The parameters of the first "name(...)" that opens the docstring or one
    of its lines, as declared_parameters gives them; None if there is none."""
    if doc.startswith(name + "("):
        start = 0
    else:
        start = doc.find("\n" + name + "(") + 1
        if start == 0:
            return None
    depth = 0
    for end in range(start + len(name), len(doc)):
        depth += {"(": 1, ")": -1}.get(doc[end], 0)
        if depth == 0:
            break
    try:
        tree = ast.parse("def " + doc[start : end + 1] + ": pass")
    except SyntaxError:
        return None
    return declared_parameters(tree.body[0])


def is_docstring(statement):
    return (
        isinstance(statement, ast.Expr)
        and isinstance(statement.value, ast.Constant)
        and isinstance(statement.value.value, str)
    )


def is_ellipsis(statement):
    return (
        isinstance(statement, ast.Expr)
        and isinstance(statement.value, ast.Constant)
        and statement.value.value is ...
    )


class Declaration:
    """One name the stubs declare: its node, the stub class it sits in (None at
    module level) and the module objects it stands for (for a class member, the
    classes that hold it)."""

    def __init__(self, node, name, owner, targets):
        self.node, self.name, self.owner, self.targets = node, name, owner, targets

    @property
    def where(self):
        return f"{self.owner}.{self.name}" if self.owner else self.name

    @property
    def is_property(self):
        return self.owner is not None and any(
            isinstance(inspect.getattr_static(cls, self.name), property) for cls in self.targets
        )

    def wanted_doc(self):
        """(the docstring to hold, None), or (None, a problem); a member that is
        not a def holds none."""
        if self.owner is None:
            docs = {runtime_doc(obj) for obj in self.targets}
        elif isinstance(self.node, ast.FunctionDef):
            docs = set()
            for cls in self.targets:
                stored = inspect.getattr_static(cls, self.name)
                obj = stored if isinstance(stored, property) else getattr(cls, self.name)
                docs.add(runtime_doc(obj))
        else:
            return None, None
        if len(docs) > 1:
            names = ", ".join(cls.__name__ for cls in self.targets)
            return None, f"{self.where}: the docstring differs between {names}; declare it in each"
        return docs.pop(), None


def stub_classes(tree):
    return {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}


def derives_from(node, base):
    return any(isinstance(b, ast.Name) and b.id == base for b in node.bases)


def class_targets(tree, module):
    """{stub class name: [module classes it stands for]}: the class of its
    name, or for a private stub-only base each class whose stub derives from it."""
    classes = stub_classes(tree)
    targets = {name: [getattr(module, name)] for name in classes if hasattr(module, name)}
    for name in classes:
        if name not in targets and name.startswith("_"):
            targets[name] = [
                getattr(module, other)
                for other, node in classes.items()
                if other in targets and derives_from(node, name)
            ]
    return targets


def member_name(node):
    if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
        return node.name
    if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
        return node.target.id
    return None


def declarations(tree, module):
    """([Declaration], [problem]): every name the stubs declare but aliases
    (Name = ...) and setters, with the names the module lacks as problems."""
    found, problems = [], []
    targets = class_targets(tree, module)
    for node in tree.body:
        name = member_name(node)
        if name is None:
            continue
        classes = targets.get(name) if isinstance(node, ast.ClassDef) else None
        if hasattr(module, name):
            found.append(Declaration(node, name, None, classes or [getattr(module, name)]))
        elif not classes:
            problems.append(f"{name}: declared in the stubs, not in the module")
            continue
        for member in node.body if classes else []:
            member_of = member_name(member)
            if member_of is None or "setter" in decorator_names(member):
                continue
            missing = [cls.__name__ for cls in classes if not hasattr(cls, member_of)]
            if missing:
                problems.append(
                    f"{name}.{member_of}: declared in the stubs, not in {', '.join(missing)}"
                )
            else:
                found.append(Declaration(member, member_of, name, classes))
    return found, problems


def declared_names(tree):
    """{stub class name, or None for the module: names declared there}, a
    class's with those of its stub base classes."""
    classes = stub_classes(tree)
    names = {None: set()}
    for node in tree.body:
        if isinstance(node, ast.Assign):
            names[None].update(t.id for t in node.targets if isinstance(t, ast.Name))
        elif member_name(node):
            names[None].add(member_name(node))

    def members(node):
        own = {member_name(m) for m in node.body} - {None}
        for base in node.bases:
            if isinstance(base, ast.Name) and base.id in classes:
                own |= members(classes[base.id])
        return own

    for name, node in classes.items():
        names[name] = members(node)
    return names


def setters(tree):
    """{stub class name: the names it declares a @name.setter for}."""
    return {
        name: {
            m.name
            for m in node.body
            if isinstance(m, ast.FunctionDef) and "setter" in decorator_names(m)
        }
        for name, node in stub_classes(tree).items()
    }


# --- Agreement --------------------------------------------------------------------


def shown(parameters):
    """"(a, b=1)" of [(name, kind, default)], a kind other than the plain one
    named beside its parameter."""
    empty = repr(inspect.Parameter.empty)
    items = []
    for name, kind, default in parameters:
        item = name if default == empty else f"{name}={default}"
        if kind != "POSITIONAL_OR_KEYWORD":
            item += f" [{kind.lower().replace('_', '-')}]"
        items.append(item)
    return "(" + ", ".join(items) + ")"


def check_documented(obj, name, parameters, where, problems):
    documented = documented_parameters(inspect.cleandoc(obj.__doc__ or ""), name)
    if documented is None:
        return
    # A docstring writes no kinds: compare the names and defaults.
    documented = [(n, "POSITIONAL_OR_KEYWORD", d) for n, _, d in documented]
    parameters = [(n, "POSITIONAL_OR_KEYWORD", d) for n, _, d in parameters]
    if documented != parameters:
        problems.append(
            f"{where}: its docstring shows {shown(documented)}, the module has {shown(parameters)}"
        )


def check_class(declaration, problems):
    for cls in declaration.targets:
        parameters = runtime_parameters(cls)
        if parameters is None:
            problems.append(f"{declaration.where}: inspect.signature cannot read its parameters")
        else:
            check_documented(cls, cls.__name__, parameters, declaration.where, problems)


def check_function(declaration, problems):
    node, where = declaration.node, declaration.where
    method = declaration.owner is not None and "staticmethod" not in decorator_names(node)
    if declaration.owner is None:
        objects = declaration.targets
    else:
        objects = [getattr(cls, declaration.name) for cls in declaration.targets]
    for obj in objects:
        parameters = runtime_parameters(obj)
        if parameters is None:
            problems.append(f"{where}: inspect.signature cannot read its parameters")
            continue
        if declared_parameters(node) != parameters:
            problems.append(
                f"{where}: the stubs give {shown(declared_parameters(node))}, "
                f"the module {shown(parameters)}"
            )
        if method and parameters and parameters[0][0] == "self":
            parameters = parameters[1:]
        check_documented(obj, declaration.name, parameters, where, problems)


def check_property(declaration, with_setter, problems):
    if "property" not in decorator_names(declaration.node):
        problems.append(
            f"{declaration.where}: a property; declare it with @property, to hold its docstring"
        )
        return
    for cls in declaration.targets:
        if (inspect.getattr_static(cls, declaration.name).fset is not None) != with_setter:
            problems.append(
                f"{declaration.where}: a setter in the stubs and in {cls.__name__}, or in neither"
            )


def check_coverage(tree, module, problems):
    names = declared_names(tree)
    for name in list(getattr(module, "__all__", [])) + ["__version__"]:
        if name not in names[None]:
            problems.append(f"{name}: in the module, not declared in the stubs")
    for stub_name, classes in class_targets(tree, module).items():
        if hasattr(module, stub_name):
            for member in sorted(public_members(classes[0]) - names[stub_name]):
                problems.append(f"{stub_name}.{member}: in the module, not declared in the stubs")


def problems(stub_text, module):
    """Every disagreement between the stub text and the module, in words."""
    tree = ast.parse(stub_text)
    found, result = declarations(tree, module)
    check_coverage(tree, module, result)
    with_setter = setters(tree)
    for declaration in found:
        wanted, problem = declaration.wanted_doc()
        if problem:
            result.append(problem)
        elif hasattr(declaration.node, "body") and ast.get_docstring(declaration.node) != wanted:
            result.append(
                f"{declaration.where}: the docstring differs from the module's "
                "(python/tools/stubs.py copies it in)"
            )
        if isinstance(declaration.node, ast.ClassDef):
            check_class(declaration, result)
        elif declaration.is_property:
            check_property(declaration, declaration.name in with_setter[declaration.owner], result)
        elif isinstance(declaration.node, ast.FunctionDef):
            check_function(declaration, result)
    return result


# --- Writing the docstrings -------------------------------------------------------


def docstring_lines(doc, indent):
    """The lines of a docstring literal whose cleaned value is doc."""
    text = doc.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    lines = text.split("\n")
    if len(lines) == 1 and not text.endswith('"'):
        return [f'{indent}"""{text}"""']
    body = [indent + line if line else "" for line in lines[1:]]
    return [f'{indent}"""{lines[0]}'] + body + [f'{indent}"""']


def render(stub_text, module):
    """The stub text with each declaration's docstring the module's, and
    nothing else changed (a one-line def's "..." gives way to the docstring)."""
    tree = ast.parse(stub_text)
    found, _ = declarations(tree, module)
    lines = stub_text.split("\n")
    edits = []  # (first line, lines replaced, column of the first, new lines), 0-based
    for declaration in found:
        node = declaration.node
        wanted, problem = declaration.wanted_doc()
        if not hasattr(node, "body") or problem:
            continue
        first = node.body[0]
        indent = " " * (node.col_offset + 4)
        new = docstring_lines(wanted, indent) if wanted else []
        if is_docstring(first):
            # A body that was only the docstring keeps a "..." in its place.
            new = new or ([] if node.body[1:] else [indent + "..."])
            count = first.end_lineno - first.lineno + 1
            edits.append((first.lineno - 1, count, first.col_offset, new))
        elif new and is_ellipsis(first) and len(node.body) == 1:
            edits.append((first.lineno - 1, 1, first.col_offset, new))
        elif new:
            edits.append((first.lineno - 1, 0, first.col_offset, new))
    for start, count, column, new in sorted(edits, reverse=True):
        head = lines[start][:column]
        if count and head.strip():
            # The statement follows the header on its line: the header keeps it.
            lines[start : start + count] = [head.rstrip()] + new
        else:
            lines[start : start + count] = new
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--check", action="store_true", help="change nothing; exit 1 if anything disagrees"
    )
    parser.add_argument("--stub", type=Path, default=STUB, help=f"the stub file (default {STUB})")
    args = parser.parse_args(argv)
    module = importlib.import_module("meridel")
    text = args.stub.read_text(encoding="utf-8")
    rendered = render(text, module)
    if args.check and rendered != text:
        diff = difflib.unified_diff(
            text.splitlines(True), rendered.splitlines(True), str(args.stub), "module docstrings"
        )
        sys.stdout.writelines(diff)
    elif rendered != text:
        args.stub.write_text(rendered, encoding="utf-8")
        text = rendered
    found = problems(text, module)
    for problem in found:
        print(f"{args.stub}: {problem}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
