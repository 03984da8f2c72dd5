// How nothing outlives a map element. A map file owns its elements; once
// deleted, undone or redone away an element belongs to the undo history, which
// may free it at any later edit. Whatever keeps an element beyond the command
// that found it (a window's mark, the lines of a contour under construction,
// an element being moved, the map's own current and found elements) watches
// the map and is told, while the element is still alive, that it leaves:
// then it forgets it. When much leaves at once (the file closed, a cadastral
// file taken off the map, properties deleted in bulk) the watchers are told to
// forget everything they hold of that map.
//
// Inside one command, pointers are safe as long as nothing else runs. The
// long walks (a paint, a trace, a deletion in a window or contour, a check, a
// file read) let waiting events run through the message pump; while they do,
// the program's input filter refuses what could change the map (mouse
// buttons, keys, closing a window) and paints wait (foundation/pump.h,
// foundation/ui/messagepump.h), so a walk's own pointers stay good to its end.
// A command that waits for the user's point (tmapcommands::waitpoint) is no
// walk: the user may do anything meanwhile, so after the wait it looks up
// again what it held, or is told through the watchers.
#pragma once

class tafile;
class tgobject;

class telementwatcher
{
  public:
    virtual ~telementwatcher() = default;
    // The element leaves the map; a compartment's contours are told one by one
    // before the compartment.
    virtual void elementleaves(tafile &map, const tgobject *element)
    {
        (void)map;
        (void)element;
    }
    // Anything held of the map may leave now.
    virtual void everythingleaves(tafile &map) { (void)map; }
};
