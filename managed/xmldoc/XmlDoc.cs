// The assembly's XML documentation as a program's IDE shows it: every public type and every
// public or protected member of one with a <summary>, and nothing else (the internals keep their
// doc comments for this project's readers, but a program must not see them as if they were API).
//   mono velmora.clr.xmldoc.exe --public <assembly.dll> <all.xml> <out.xml>
//       writes the entries of <all.xml> (what mcs -doc wrote) that a program can reach
//   mono velmora.clr.xmldoc.exe <assembly.dll> <assembly.xml>
//       prints the figures, then each member missing or extra; exits 1 on any
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Text;
using System.Xml;

static class XmlDoc
{
    const BindingFlags Declared = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance
        | BindingFlags.Static | BindingFlags.DeclaredOnly;

    static int Main(string[] args)
    {
        bool filter = args.Length == 4 && args[0] == "--public";
        if (!filter && args.Length != 2)
        {
            Console.Error.WriteLine("usage: velmora.clr.xmldoc.exe [--public] <assembly.dll> <assembly.xml> [<out.xml>]");
            return 2;
        }
        if (filter) args = args.Skip(1).ToArray();
        Assembly assembly = Assembly.LoadFrom(args[0]);
        HashSet<string> reachable = new HashSet<string>();
        HashSet<string> enumerators = new HashSet<string>();
        foreach (Type type in assembly.GetTypes())
        {
            if (!Visible(type)) continue;
            reachable.Add("T:" + TypeName(type));
            if (typeof(Delegate).IsAssignableFrom(type)) continue;  // Invoke and the like come with the type
            foreach (MemberInfo member in type.GetMembers(Declared))
            {
                string id = MemberId(type, member);
                if (id == null) continue;
                reachable.Add(id);
                if (type.IsEnum) enumerators.Add(id);
            }
        }

        XmlDocument xml = new XmlDocument();
        xml.Load(args[1]);
        if (filter)
        {
            foreach (XmlElement member in xml.SelectNodes("/doc/members/member").Cast<XmlElement>().ToList())
            {
                if (!reachable.Contains(member.GetAttribute("name"))) member.ParentNode.RemoveChild(member);
            }
            xml.Save(args[2]);
            return 0;
        }
        Dictionary<string, bool> documented = new Dictionary<string, bool>();
        foreach (XmlElement member in xml.SelectNodes("/doc/members/member"))
        {
            XmlNode summary = member.SelectSingleNode("summary");
            documented[member.GetAttribute("name")] = summary != null && summary.InnerText.Trim().Length > 0;
        }

        List<string> missing = reachable.Where(id => !documented.ContainsKey(id) || !documented[id]).OrderBy(id => id).ToList();
        List<string> extra = documented.Keys.Where(id => !reachable.Contains(id)).OrderBy(id => id).ToList();
        int bareEnumerators = missing.Count(id => enumerators.Contains(id));
        Console.WriteLine("xmldoc: {0} of {1} public types and members documented ({2} of {3} enumerators among them); "
            + "{4} entries for members a program cannot reach",
            reachable.Count - missing.Count, reachable.Count, enumerators.Count - bareEnumerators, enumerators.Count, extra.Count);
        foreach (string id in missing) Console.WriteLine("  undocumented: " + id);
        foreach (string id in extra) Console.WriteLine("  not public:   " + id);
        return missing.Count == 0 && extra.Count == 0 ? 0 : 1;
    }

    static bool Visible(Type type)
    {
        for (Type t = type; t != null; t = t.DeclaringType)
        {
            if (!(t.IsPublic || t.IsNestedPublic || (t.IsNestedFamily || t.IsNestedFamORAssem) && !t.DeclaringType.IsSealed))
            {
                return false;
            }
        }
        return true;
    }

    // Public, or protected in a class a program can derive from.
    static bool Reachable(Type owner, bool isPublic, bool isFamily)
    {
        return isPublic || isFamily && !owner.IsSealed;
    }

    static string MemberId(Type owner, MemberInfo member)
    {
        string prefix = TypeName(owner) + ".";
        switch (member.MemberType)
        {
            case MemberTypes.Field:
                FieldInfo field = (FieldInfo)member;
                if (field.IsSpecialName || !Reachable(owner, field.IsPublic, field.IsFamily || field.IsFamilyOrAssembly)) return null;
                return "F:" + prefix + field.Name;
            case MemberTypes.Property:
                PropertyInfo property = (PropertyInfo)member;
                MethodInfo accessor = property.GetAccessors(true).OrderBy(a => a.IsPublic ? 0 : 1).First();
                if (!Reachable(owner, accessor.IsPublic, accessor.IsFamily || accessor.IsFamilyOrAssembly)) return null;
                return "P:" + prefix + property.Name + Parameters(property.GetIndexParameters());
            case MemberTypes.Event:
                EventInfo e = (EventInfo)member;
                MethodInfo add = e.GetAddMethod(true);
                if (!Reachable(owner, add.IsPublic, add.IsFamily || add.IsFamilyOrAssembly)) return null;
                return "E:" + prefix + e.Name;
            case MemberTypes.Constructor:
                ConstructorInfo ctor = (ConstructorInfo)member;
                if (ctor.IsStatic || !Reachable(owner, ctor.IsPublic, ctor.IsFamily || ctor.IsFamilyOrAssembly)) return null;
                return "M:" + prefix + "#ctor" + Parameters(ctor.GetParameters());
            case MemberTypes.Method:
                MethodInfo method = (MethodInfo)member;
                // Accessors belong to their property or event.
                if (method.IsSpecialName && !method.Name.StartsWith("op_")) return null;
                if (!Reachable(owner, method.IsPublic, method.IsFamily || method.IsFamilyOrAssembly)) return null;
                string generic = method.IsGenericMethodDefinition ? "``" + method.GetGenericArguments().Length : "";
                string id = "M:" + prefix + method.Name + generic + Parameters(method.GetParameters());
                if (method.Name == "op_Implicit" || method.Name == "op_Explicit") id += "~" + ParameterType(method.ReturnType);
                return id;
            default:
                return null;  // nested types are listed by themselves
        }
    }

    static string Parameters(ParameterInfo[] parameters)
    {
        if (parameters.Length == 0) return "";
        return "(" + string.Join(",", parameters.Select(p => ParameterType(p.ParameterType)).ToArray()) + ")";
    }

    static string TypeName(Type type)
    {
        string name = type.IsNested ? TypeName(type.DeclaringType) + "." + type.Name : type.Namespace + "." + type.Name;
        return name;
    }

    static string ParameterType(Type type)
    {
        if (type.IsByRef) return ParameterType(type.GetElementType()) + "@";
        if (type.IsArray)
        {
            // A rectangular array names each dimension's lower bound: System.Double[0:,0:].
            int rank = type.GetArrayRank();
            string bounds = rank == 1 ? "" : string.Join(",", Enumerable.Repeat("0:", rank).ToArray());
            return ParameterType(type.GetElementType()) + "[" + bounds + "]";
        }
        if (type.IsPointer) return ParameterType(type.GetElementType()) + "*";
        if (type.IsGenericParameter)
        {
            return (type.DeclaringMethod != null ? "``" : "`") + type.GenericParameterPosition;
        }
        if (type.IsGenericType)
        {
            string bare = type.GetGenericTypeDefinition().FullName;
            bare = bare.Substring(0, bare.IndexOf('`')).Replace('+', '.');
            StringBuilder text = new StringBuilder(bare).Append('{');
            text.Append(string.Join(",", type.GetGenericArguments().Select(ParameterType).ToArray()));
            return text.Append('}').ToString();
        }
        return type.FullName.Replace('+', '.');
    }
}
