"""The arm classes of the `[arms]` section with their constructors by addresses
(src/Robots.Generated.cs)."""

from .common import cs_head, marked
from .docs import xml_text


ARMS_FILE = "src/Robots.Generated.cs"


# What a connecting constructor throws, whatever its form.
CONNECT_THROWS = ("Throws <c>ApiException</c> with the library's text when it cannot: the controller unreachable "
                  "(the global log says where and why), older than 3.1.0, or of another arm than this class drives "
                  "(the text ends with the controller's type); nothing is left behind then.")


def arm_constructors(arm):
    """(parameters, base arguments, doc) of the public constructors of an arm class; an arm that
    sends no local address has no two-address form."""
    local = arm.get("local", True)
    forms = [("String remoteIP", 'RemoteOnly, remoteIP, ""',
              "Connects to the controller at <c>remoteIP</c> at once" +
              (", sending no local address (no state stream reaches this computer until a connection "
               "that names one). " if local else ". ") + CONNECT_THROWS),
             ("", "Unconnected, null, null", "Connects nothing until <c>connectToRobot</c>.")]
    if local:
        forms.insert(0, ("String remoteIP, String localIP", "RemoteAndLocal, remoteIP, localIP",
                         "Connects to the controller at <c>remoteIP</c> at once; <c>localIP</c> is this computer's "
                         "address on the controller's network, where the state stream is sent (\"eci.ip\"; empty: "
                         "none sent). " + CONNECT_THROWS))
    return forms


def emit_arms(arms):
    parts = []
    for arm in arms:
        cls = arm["class"]
        ctors = [f"        /// <summary>{doc}</summary>\n" + marked("        ") +
                 f"        public {cls}({params})\n            : base(RobotKind.{arm['kind']}, {args})\n        {{\n        }}\n"
                 for params, args, doc in arm_constructors(arm)]
        parts.append(f"    /// <summary>{xml_text(arm['doc'])}</summary>\n    public partial class {cls} : {arm['base']}\n"
                     "    {\n" + "\n".join(ctors) + "    }\n")
    return cs_head() + "namespace velmora.clr\n{\n" + "\n".join(parts) + "}\n"


def arm_surface(arms):
    return [f"{arm['class']} .ctor({','.join(p.split()[0] for p in params.split(', ') if p)})"
            for arm in arms for params, _, _ in arm_constructors(arm)]
