// The round through a content list: entries in list order, each once per
// round; when all are played, the flags clear and a new round begins.
#pragma once

struct ContentEntry;

// Index of the entry to show next, marked played; -1 for an empty list.
int nextInCycle(ContentEntry* list, int count);
