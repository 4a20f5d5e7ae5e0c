#pragma once

// How a record reaches the router. A live record comes from the meter: it is shown on the
// panel, meets the sampling options and is journalled. A replayed one comes back from a
// journal: it goes to the tables, charts and sinks only.
enum class RouteMode
{
    Live,
    Replay
};
