#!/usr/bin/env python3
"""Prints the table of ratios from one korro_bench run.

    korro_bench --benchmark_out=run.json --benchmark_out_format=json
    bench/ratios.py run.json               # aligned text
    bench/ratios.py --markdown run.json    # the tables as docs/performance.md shows them

Throughputs are items (layer pixels, or image pixels for flip and opacity) per second.
Each ratio divides our figure through the shared object by the baseline measured in the
same run: pixman's operator of the same name, our exact scalar path (hosted, forced), the
memory floor; sprite-like stacks against pixman on the same layers; calls in thousands
against one large call or memcpy of the same bytes; the import replay against the same
calls with the target forced. Targets are checked where the run has the figures for them.
"""
import json
import os
import re
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib", "include", "korro", "BlendModeTable.def")


def modes_of_kind(kind):
    """The names of the blend-mode table's rows of one kind, in table order."""
    with open(TABLE) as f:
        rows = re.findall(r"^KORRO_BLEND_MODE\(\s*\d+,\s*(\w+),\s*(\w+),", f.read(), re.M)
    return [name for name, k in rows if k == kind]


def load(path):
    with open(path) if path != "-" else sys.stdin as f:
        data = json.load(f)
    rates, nanos = {}, {}
    for b in data["benchmarks"]:
        if b.get("error_occurred") or "items_per_second" not in b:
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        parts = [p for p in b["name"].split("/") if ":" not in p and not p.startswith("real_time")]
        key = "/".join(parts[:4])
        rates.setdefault(key, []).append(b["items_per_second"])
        if "ns_per_call" in b:
            nanos.setdefault(key, []).append(b["ns_per_call"])
    # Median of repetitions, if any.
    median = lambda table: {k: sorted(v)[len(v) // 2] for k, v in table.items()}
    return median(rates), median(nanos), data.get("context", {})


MARKDOWN = False


def table_row(cells, widths, header=False):
    """One table row: Markdown cells, or columns aligned to widths (first left, rest right)."""
    if MARKDOWN:
        print("| " + " | ".join(cells) + " |")
        if header:
            print("|" + "---|" * len(cells))
    else:
        print(" ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths))))


def ratio(a, b):
    return a / b if a and b else None


def fmt(x, digits=2):
    return "-" if x is None else f"{x:.{digits}f}"


def main():
    global MARKDOWN
    args = sys.argv[1:]
    if "--markdown" in args:
        MARKDOWN = True
        args.remove("--markdown")
    rates, nanos, context = load(args[0] if args else "-")
    g = lambda key: rates.get(key)
    sizes = sorted({int(k.split("/")[3]) for k in rates if k.startswith("merge/so/") and k.split("/")[3].isdigit()})
    modes = []
    for k in rates:
        if k.startswith("merge/so/") and k.split("/")[2] not in modes:
            modes.append(k.split("/")[2])
    separable = modes_of_kind("Separable")
    nonseparable = modes_of_kind("WholeColor")

    print(f"machine: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} cpus at "
          f"{context.get('mhz_per_cpu', '?')} MHz, pinned cpu {context.get('pinned_cpu', '?')}")
    print()
    widths = [11, 5, 10, 8, 8, 8, 8, 8, 7, 11]
    table_row(["mode", "size", "ours (Gpx/s)", "pixman", "scalar", "AVX2 forced", "ours ÷ pixman", "ours ÷ scalar",
         "ours ÷ floor", "AVX2 ÷ pixman"], widths, header=True)
    checks = []
    for mode in modes:
        for size in sizes:
            ours = g(f"merge/so/{mode}/{size}")
            if ours is None:
                continue
            pix = g(f"pixman/{mode}/{size}")
            sca = g(f"merge/scalar/{mode}/{size}")
            avx2 = g(f"merge/avx2/{mode}/{size}")
            floor = g(f"floor/merge/{size}")
            table_row([mode, str(size), f"{ours / 1e9:.3f}", fmt(pix and pix / 1e9, 3), fmt(sca and sca / 1e9, 3),
                 fmt(avx2 and avx2 / 1e9, 3), fmt(ratio(ours, pix)), fmt(ratio(ours, sca), 1), fmt(ratio(ours, floor)),
                 fmt(ratio(avx2, pix))], widths)
            if mode == "Normal":
                if size >= 1024:
                    checks.append((f"Normal {size}: ≥1.25× pixman OVER", ratio(ours, pix), 1.25))
                checks.append((f"Normal {size}: ≥15× scalar", ratio(ours, sca), 15))
                checks.append((f"Normal {size}: ≥0.5× memory floor", ratio(ours, floor), 0.5))
                if size >= 1024:
                    checks.append((f"Normal {size}: AVX2 forced ≥1.0× pixman OVER", ratio(avx2, pix), 1.0))
            elif mode in separable and size == 1024:
                if pix:
                    checks.append((f"{mode} 1024: ≥8× pixman", ratio(ours, pix), 8))
                checks.append((f"{mode} 1024: ≥12× scalar", ratio(ours, sca), 12))
            elif mode in nonseparable and size == 1024:
                checks.append((f"{mode} 1024: ≥6× pixman", ratio(ours, pix), 6))
    print()
    print()
    print("Normal through the shared object with a plain allocator instead of the stand-in's tracking one:")
    for size in sizes:
        plain = g(f"merge/so-plain-alloc/Normal/{size}")
        if plain:
            print(f"  {size:>5}: {plain / 1e9:.3f} Gpx/s, ÷pixman OVER {fmt(ratio(plain, g(f'pixman/Normal/{size}')))}, "
                  f"÷floor {fmt(ratio(plain, g(f'floor/merge/{size}')))}")
    print()
    for path in ["sse2", "avx2", "avx512"]:
        row = [f"{size}: {fmt(ratio(g(f'merge/{path}/Normal/{size}'), g(f'pixman/Normal/{size}')))}" for size in sizes]
        print(f"Normal forced {path} ÷ pixman OVER: " + ", ".join(row))
    kernels = [(k.split("/")[1], k.split("/")[2], v) for k, v in rates.items() if k.startswith("kernel/")]
    if kernels:
        print("blend kernel alone on 512 pixels in L1 (Gpx/s): " +
              ", ".join(f"{m} {p} {v / 1e9:.2f}" for p, m, v in kernels if m in ("Normal", "Multiply", "SoftLight", "Hue")))
    print()
    print("sprite-like layers (about 62 % clear, 36 % opaque, 2 % partial, in shapes and runs), Gpx/s:")
    widths = [7, 5, 7, 7, 7, 7, 7, 8, 11, 13]
    table_row(["stack", "size", "ours (Gpx/s)", "pixman", "SSE2 forced", "AVX2 forced", "AVX-512 forced", "ours ÷ pixman",
         "AVX2 ÷ pixman", "AVX-512 ÷ pixman"], widths, header=True)
    for stack in ["Normal", "Mixed"]:
        for size in [64, 256, 1024]:
            ours = g(f"sprite/so/{stack}/{size}")
            if ours is None:
                continue
            pix = g(f"sprite/pixman/{stack}/{size}")
            paths = [g(f"sprite/{p}/{stack}/{size}") for p in ["sse2", "avx2", "avx512"]]
            table_row([stack, str(size), f"{ours / 1e9:.3f}", fmt(pix and pix / 1e9, 3)] +
                [fmt(p and p / 1e9, 3) for p in paths] +
                [fmt(ratio(ours, pix)), fmt(ratio(paths[1], pix)), fmt(ratio(paths[2], pix))], widths)
            if stack == "Normal" and size >= 256:
                checks.append((f"sprite Normal {size}: ≥2× pixman OVER", ratio(ours, pix), 2))
    print()
    print("per call, through the shared object (ns per call; ratio of items per second to the baseline):")
    per_call = [("MergeTextures", "8x64x64", "calls/so/MergeTextures/8x1024x1024", "one 8 × 1024² merge", 0.9),
                ("AddOpacity", "64", "calls/memcpy/AddOpacity/64", "memcpy of 256 bytes", 0.2),
                ("FlipTextureY", "64x64", "calls/memcpy/FlipTextureY/64x64", "memcpy of 16 KiB", 0.4)]
    for task, shape, base_key, base_name, target in per_call:
        ours = g(f"calls/so/{task}/{shape}")
        if ours is None:
            continue
        ns = nanos.get(f"calls/so/{task}/{shape}")
        line = f"  {task} {shape}: {fmt(ns, 0)} ns/call, ÷{base_name} {fmt(ratio(ours, g(base_key)))}"
        plain = g(f"calls/so-plain-alloc/{task}/{shape}")
        if plain:
            line += f" (plain allocator {fmt(nanos.get(f'calls/so-plain-alloc/{task}/{shape}'), 0)} ns/call, " \
                    f"{fmt(ratio(plain, g(base_key)))})"
        print(line)
        checks.append((f"{task} {shape} per call: ≥{target}× {base_name}", ratio(ours, g(base_key)), target))
    sprite_small = g("calls/so/MergeTextures/sprite-8x64x64")
    if sprite_small:
        print(f"  MergeTextures 8x64x64 on sprite-like layers: "
              f"{fmt(nanos.get('calls/so/MergeTextures/sprite-8x64x64'), 0)} ns/call, ÷one sprite-like 8 × 1024² "
              f"merge {fmt(ratio(sprite_small, g('calls/so/MergeTextures/sprite-8x1024x1024')))}")
    replay = g("replay/so/samples")
    if replay:
        print()
        forced = {p: g(f"replay/{p}/samples") for p in ["sse2", "avx2", "avx512"]}
        print(f"import replay of the shared sample files: {replay:.0f} frames/s through the shared object; forced "
              "in the hosted build: " + ", ".join(f"{p} {fmt(v, 0)} ({fmt(ratio(replay, v))})" for p, v in forced.items()))
    print()
    print(f"{'task':<8} {'size':>5} {'ours Gpx/s':>10} {'÷memcpy':>8} {'÷readwrite':>10} {'÷scalar':>8} "
          f"{'plain-alloc ÷memcpy':>19}")
    for task in ["flip", "opacity"]:
        for size in sizes:
            ours = g(f"{task}/so/{size}")
            if ours is None:
                continue
            mc = g(f"floor/memcpy/{size}")
            rw = g(f"floor/readwrite/{size}")
            plain = g(f"{task}/so-plain-alloc/{size}")
            print(f"{task:<8} {size:>5} {ours / 1e9:>10.3f} {fmt(ratio(ours, mc)):>8} {fmt(ratio(ours, rw)):>10} "
                  f"{fmt(ratio(ours, g(f'{task}/scalar/{size}')), 1):>8} {fmt(ratio(plain, mc)):>19}")
            if size == 1024:
                checks.append((f"{task} 1024: ≥{0.75 if task == 'flip' else 0.5}× memcpy", ratio(ours, mc),
                               0.75 if task == "flip" else 0.5))
    print()
    for name, value, target in checks:
        state = "no figure" if value is None else ("met" if value >= target else "NOT met")
        print(f"{name:<48} {fmt(value):>7}  {state}")


if __name__ == "__main__":
    main()
