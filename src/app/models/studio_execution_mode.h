#pragma once

// Where generation runs: the local engine or a rented cloud GPU.
enum class StudioExecutionMode { local, cloud };
