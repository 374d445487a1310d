/*
 * Gives each request an output folder and a name there. With kept folders, Allocation first builds
 * a tree of Node entries from the folders between each dropped folder and the files found in it.
 * Fixed outputs lying in their own mirror name those folders, and other fixed and reserved outputs
 * only take names. The folders are then named depth by depth among their siblings. Requests then
 * take their folders, and file names are allocated per folded output folder, with reserved names
 * placed before them as fixed requests.
 */
#include "filelist/OutputPathAllocator.h"

#include "filelist/FileNameText.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace
{
    // Paths are cut as bytes: the framework's character functions misread
    // names that are not UTF-8 (see FileNameText).
    std::string bytesOf (const juce::String& s)  { return s.toRawUTF8(); }

    // Reads the bytes back as UTF-8, bounded by the string's end rather than by a terminator.
    juce::String fromBytes (const std::string& bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
    }

    // Hash key of a name or path: folded, so spellings that fold alike share one entry.
    std::string keyOf (const juce::String& text)  { return bytesOf (FileNameText::foldCase (text)); }

    // An empty folder is the top, so no leading "/": join ("", "Kit") is "Kit", and join ("Kit",
    // "Rim") is "Kit/Rim".
    juce::String join (const juce::String& folder, const juce::String& name)
    {
        return folder.isEmpty() ? name : folder + "/" + name;
    }

    /** A folder of a dropped tree, the dropped folder itself at depth 1. */
    struct Node
    {
        // A parent of -1 marks a dropped folder; each level below it adds one to depth.
        int parent = -1, depth = 1;
        // fixedName comes from a fixed output in this folder's mirror; outputPath is the whole
        // mirrored path once the folder is named.
        juce::String sourceName, fixedName, outputPath;
    };

    /** The folders names taken below each folder by outputs that stay, in
        the order first met, each once ignoring case. */
    struct TakenFolders
    {
        // Registers each name under its parent's path: "Kit/Rim" adds "Kit" below "" and "Rim"
        // below "Kit". Empty pieces from doubled or outer slashes are skipped.
        void addPath (const juce::String& folder)
        {
            juce::String parent;

            for (auto& name : juce::StringArray::fromTokens (folder, "/", ""))
            {
                if (name.isEmpty())
                    continue;

                auto& names = below[keyOf (parent)];
                bool known = false;

                // A name that folds like one already listed is dropped, so the first spelling met
                // stays.
                for (auto& n : names)
                    known = known || keyOf (n) == keyOf (name);

                if (! known)
                    names.add (name);

                parent = join (parent, name);
            }
        }

        // Keyed by the folded parent path, with "" for the top of the output folder.
        std::unordered_map<std::string, juce::StringArray> below;
    };

    class Allocation
    {
    public:
        // Holds references only, so the requests, reserved paths and options must outlive the
        // Allocation. nodeOf starts at -1 (no folder) for every request.
        Allocation (const std::vector<OutputPathAllocator::Request>& r, const std::vector<OutputPathAllocator::Path>& res,
                    const OutputNameAllocator::Options& o)
            : requests (r), reserved (res), options (o), nodeOf (r.size(), -1)
        {
        }

        // Folders are named before any path is read, since a request's folder is its node's
        // outputPath. Without keepFolders nodeOf stays -1, so only fixed folders leave the top.
        std::vector<OutputPathAllocator::Path> run (bool keepFolders)
        {
            if (keepFolders)
                nameFolders();

            std::vector<OutputPathAllocator::Path> paths (requests.size());

            for (size_t i = 0; i < requests.size(); ++i)
                paths[i].folder = requests[i].folderIsFixed ? requests[i].fixedFolder
                                : nodeOf[i] >= 0            ? nodes[(size_t) nodeOf[i]].outputPath
                                                            : juce::String();

            nameFiles (paths);
            return paths;
        }

    private:
        int findOrAddNode (const std::string& key, int parent, const std::string& folderPath)
        {
            // emplace inserts only for a new key; for a known key it returns the existing index
            // and the new one is dropped.
            const auto inserted = nodeIndex.emplace (key, (int) nodes.size());

            if (inserted.second)
            {
                Node node;
                node.parent = parent;
                // The parent is always added before its child, because findNode walks the path
                // from the top down.
                node.depth = parent < 0 ? 1 : nodes[(size_t) parent].depth + 1;
                node.sourceName = FileNameText::getReadableFileName (fromBytes (folderPath));
                nodes.push_back (node);
            }

            return inserted.first->second;
        }

        /** The folder below a dropped folder that an input was found in, or -1. */
        int findNode (const OutputPathAllocator::Request& request)
        {
            // Only files strictly inside their dropped folder get a node: the path must start with
            // the folder's bytes, then "/", then at least one more byte.
            if (request.droppedFolder.isEmpty())
                return -1;

            const auto root = bytesOf (request.droppedFolder);
            const auto path = bytesOf (request.inputPath);

            if (path.size() <= root.size() + 1 || path.compare (0, root.size(), root) != 0 || path[root.size()] != '/')
                return -1;

            // The dropped folder's own key is its path and "\n" with nothing after.
            auto node = findOrAddNode (root + "\n", -1, root);
            // The last "/" ends the folders. For root "/a/Kit" and "/a/Kit/Snares/Rim/x.wav" the
            // loop adds "Snares", then "Snares/Rim". A file directly in the root skips the loop
            // and gets the root node.
            const auto end = path.rfind ('/');

            for (auto start = root.size() + 1; start < end;)
            {
                const auto next = path.find ('/', start);
                node = findOrAddNode (root + "\n" + path.substr (root.size() + 1, next - root.size() - 1), node,
                                      path.substr (0, next));
                start = next + 1;
            }

            return node;
        }

        void nameFolders()
        {
            for (size_t i = 0; i < requests.size(); ++i)
                nodeOf[i] = findNode (requests[i]);

            // A fixed output in the mirror of its own folder gives that folder
            // and those above it their names; any other fixed or reserved
            // output only takes its folders' names.
            TakenFolders taken;

            for (size_t i = 0; i < requests.size(); ++i)
            {
                const auto& request = requests[i];

                if (! request.folderIsFixed)
                    continue;

                const auto names = juce::StringArray::fromTokens (request.fixedFolder, "/", "");

                // A fixed folder with exactly its node's depth in names and no empty piece mirrors
                // that node's chain. Its names go bottom-up to the node and its parents, and the
                // first fixed output to reach a folder decides its name.
                if (nodeOf[i] >= 0 && names.size() == nodes[(size_t) nodeOf[i]].depth && ! names.contains (""))
                {
                    for (int node = nodeOf[i], k = names.size() - 1; node >= 0; node = nodes[(size_t) node].parent, --k)
                        if (nodes[(size_t) node].fixedName.isEmpty())
                            nodes[(size_t) node].fixedName = names[k];
                }
                else
                {
                    taken.addPath (request.fixedFolder);
                }
            }

            // Reserved outputs never name a folder; they only keep their folders' names from new
            // ones.
            for (auto& path : reserved)
                taken.addPath (path.folder);

            // Level by level, so that each folder's parent has its name when
            // the folder is named among its siblings.
            int maxDepth = 0;

            for (auto& node : nodes)
                maxDepth = juce::jmax (maxDepth, node.depth);

            for (int depth = 1; depth <= maxDepth; ++depth)
            {
                // Siblings are grouped by their parent's folded output path. Dropped folders all
                // have the empty path, so they are named together with what is taken at the top.
                std::unordered_map<std::string, std::vector<size_t>> siblings;
                std::vector<std::string> order;

                for (size_t n = 0; n < nodes.size(); ++n)
                {
                    if (nodes[n].depth != depth)
                        continue;

                    const auto parentPath = nodes[n].parent < 0 ? juce::String() : nodes[(size_t) nodes[n].parent].outputPath;
                    auto& group = siblings[keyOf (parentPath)];

                    if (group.empty())
                        order.push_back (keyOf (parentPath));

                    group.push_back (n);
                }

                for (auto& key : order)
                    nameSiblings (siblings[key], taken.below[key]);
            }
        }

        // Taken names go first as fixed requests (source and fixed alike), so the members are
        // named around them.
        void nameSiblings (const std::vector<size_t>& members, const juce::StringArray& takenNames)
        {
            std::vector<OutputNameAllocator::Request> names;

            // A taken name that one of these folders keeps is that folder itself.
            for (auto& name : takenNames)
            {
                bool kept = false;

                for (auto n : members)
                    kept = kept || keyOf (nodes[n].fixedName) == keyOf (name);

                // A taken name that a member keeps as its fixed name is left out; otherwise that
                // member's fixed name would meet itself and get a counter.
                if (! kept)
                    names.push_back ({ name, name });
            }

            const auto numTaken = names.size();

            for (auto n : members)
                names.push_back ({ nodes[n].sourceName, nodes[n].fixedName });

            // One name per request in order, so the members' names start at numTaken.
            const auto given = OutputNameAllocator::allocate (names, options);
            const auto& first = nodes[members.front()];
            // All members share one folded parent path; the first member's spelling of it is used
            // for all.
            const auto parentPath = first.parent < 0 ? juce::String() : nodes[(size_t) first.parent].outputPath;

            for (size_t k = 0; k < members.size(); ++k)
                nodes[members[k]].outputPath = join (parentPath, given[(int) (numTaken + k)]);
        }

        void nameFiles (std::vector<OutputPathAllocator::Path>& paths)
        {
            // A queue without folders is one group, named exactly as the
            // whole queue always was (and as fast).
            if (reserved.empty() && std::all_of (paths.begin(), paths.end(), [] (auto& p) { return p.folder.isEmpty(); }))
            {
                std::vector<OutputNameAllocator::Request> names;
                names.reserve (requests.size());

                for (auto& request : requests)
                    names.push_back ({ request.sourceName, request.fixedName });

                const auto given = OutputNameAllocator::allocate (names, options);

                for (size_t i = 0; i < paths.size(); ++i)
                    paths[i].name = given[(int) i];

                return;
            }

            // Each folder's outputs among themselves, in the order of their
            // first member.
            std::unordered_map<std::string, std::vector<size_t>> members;
            std::vector<std::string> order;

            for (size_t i = 0; i < requests.size(); ++i)
            {
                // Grouped by folded folder, so "Kit" and "kit/" are one folder on the card.
                auto& group = members[keyOf (OutputPathAllocator::foldFolder (paths[i].folder))];

                if (group.empty())
                    order.push_back (keyOf (OutputPathAllocator::foldFolder (paths[i].folder)));

                group.push_back (i);
            }

            std::unordered_map<std::string, std::vector<OutputNameAllocator::Request>> taken;

            for (auto& path : reserved)
                taken[keyOf (OutputPathAllocator::foldFolder (path.folder))].push_back ({ path.name, path.name });

            for (auto& key : order)
            {
                // A copy of the reserved names in this folder (empty if none), placed before its
                // requests.
                auto names = taken[key];
                const auto numTaken = names.size();

                for (auto i : members[key])
                    names.push_back ({ requests[i].sourceName, requests[i].fixedName });

                const auto given = OutputNameAllocator::allocate (names, options);
                size_t k = numTaken;

                for (auto i : members[key])
                    paths[i].name = given[(int) k++];
            }
        }

        const std::vector<OutputPathAllocator::Request>& requests;
        const std::vector<OutputPathAllocator::Path>& reserved;
        const OutputNameAllocator::Options& options;
        std::vector<Node> nodes;
        std::unordered_map<std::string, int> nodeIndex;   // dropped folder, "\n", the folder's path below it
        // Each request's folder node, or -1 for the top.
        std::vector<int> nodeOf;
    };
}

std::vector<OutputPathAllocator::Path> OutputPathAllocator::allocate (const std::vector<Request>& requests, bool keepFolders,
                                                                       const std::vector<Path>& reserved,
                                                                       const OutputNameAllocator::Options& options)
{
    // A fresh Allocation each call, so nothing is kept between calls.
    return Allocation (requests, reserved, options).run (keepFolders);
}

juce::String OutputPathAllocator::foldFolder (const juce::String& folder)
{
    // Slashes are trimmed at both ends before folding: "/Kit/" folds as "Kit".
    return FileNameText::foldCase (folder.trimCharactersAtStart ("/").trimCharactersAtEnd ("/"));
}
