// The row compositor in vectors of 32-bit lanes, compiled once per processor target with
// Highway and chosen at run time. Every lane follows the scalar rules (BlendRules.cpp) step
// for step; divisions go through single precision, which is exact here: the quotients are at
// most 255 (Normal) or have a denominator of at most 255 (DIV8), so a correctly rounded
// quotient never crosses the integer the truncation lands on.
#include <cpuid.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "editorpixels/BlendRowVector.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "editorpixels/BlendColourTables.h"
#include "editorpixels/BlendRow.h"

HWY_BEFORE_NAMESPACE();
namespace editorpixels {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using DI = hn::ScalableTag<int32_t>;
using DU = hn::RebindToUnsigned<DI>;
using DF = hn::RebindToFloat<DI>;
using V = hn::Vec<DI>;
using M = hn::Mask<DI>;

struct Px {
    V r, g, b, a;
};

HWY_INLINE Px Unpack(hn::Vec<DU> packed) {
    const DI di;
    const DU du;
    const V v = hn::BitCast(di, packed);
    const V byte = hn::Set(di, 0xFF);
    return Px{hn::And(v, byte), hn::And(hn::ShiftRight<8>(v), byte), hn::And(hn::ShiftRight<16>(v), byte),
              hn::BitCast(di, hn::ShiftRight<24>(hn::BitCast(du, v)))};
}

HWY_INLINE Px Load(const Rgba* p) { return Unpack(hn::LoadU(DU(), reinterpret_cast<const uint32_t*>(p))); }

HWY_INLINE hn::Vec<DU> Pack(const Px& p) {
    const V v = hn::Or(hn::Or(p.r, hn::ShiftLeft<8>(p.g)), hn::Or(hn::ShiftLeft<16>(p.b), hn::ShiftLeft<24>(p.a)));
    return hn::BitCast(DU(), v);
}


HWY_INLINE M AtLeast(V a, V b) { return hn::Not(hn::Lt(a, b)); }

HWY_INLINE V Mul8(V a, V b) {
    const DI di;
    const V t = hn::Add(hn::Mul(a, b), hn::Set(di, 128));
    return hn::ShiftRight<8>(hn::Add(hn::ShiftRight<8>(t), t));
}

// MUL8 of two non-negative bytes: every step stays below 2^16, so 16-bit lanes (a cheaper
// multiply) give the same bits as 32-bit ones.
HWY_INLINE V Mul8Bytes(V a, V b) {
#if HWY_TARGET == HWY_SCALAR
    return Mul8(a, b);  // one lane: no 16-bit halves to work in
#else
    const DI di;
    const hn::Repartition<uint16_t, DI> dw;
    const auto t = hn::Add(hn::Mul(hn::BitCast(dw, a), hn::BitCast(dw, b)), hn::BitCast(dw, hn::Set(di, 128)));
    return hn::BitCast(di, hn::ShiftRight<8>(hn::Add(hn::ShiftRight<8>(t), t)));
#endif
}

// Truncated toward zero, as C's int division; the callers keep d >= 1.
HWY_INLINE V Quotient(V n, V d) {
    const DF df;
    return hn::ConvertTo(DI(), hn::Div(hn::ConvertTo(df, n), hn::ConvertTo(df, d)));
}

HWY_INLINE V Div8(V a, V b) {
    const DI di;
    return Quotient(hn::Add(hn::Mul(a, hn::Set(di, 255)), hn::ShiftRight<1>(b)), hn::Max(b, hn::Set(di, 1)));
}

HWY_INLINE Px Select(M m, const Px& yes, const Px& no) {
    return Px{hn::IfThenElse(m, yes.r, no.r), hn::IfThenElse(m, yes.g, no.g), hn::IfThenElse(m, yes.b, no.b),
              hn::IfThenElse(m, yes.a, no.a)};
}

// Bc + trunc((Sc - Bc)·sa / ra) with one division a pixel: w = sa/ra in single precision, then
// each channel's trunc((Sc - Bc)·w ± 1/1024). Exact: |(Sc - Bc)·sa/ra| <= 255 since sa <= ra, so
// the products err by less than 2^-14; a true quotient that is not whole lies at least 1/255
// from the next integer, and the nudge away from zero (larger than the error, smaller than
// 1/255 less it) lifts a whole one that came out just short back onto it.
HWY_INLINE Px MixByWeight(const Px& b, const Px& s, hn::Vec<DF> w, V ra) {
    const DF df;
    const hn::Vec<DF> nudge = hn::Set(df, 1.0f / 1024);
    const V exponent = hn::Set(DI(), 0x4B000000), byte = hn::Set(DI(), 0xFF);
    auto mix = [&](V bc, V sc) {
        const hn::Vec<DF> d = hn::ConvertTo(df, hn::Sub(sc, bc));
        const hn::Vec<DF> step = hn::Trunc(hn::Add(hn::Mul(d, w), hn::CopySign(nudge, d)));
        // Bc + step is a whole number 0..255: added to 2^23 + Bc (Bc's bits under 2^23's
        // exponent) it lands in the low mantissa bits, with no conversion.
        return hn::And(hn::BitCast(DI(), hn::Add(step, hn::BitCast(df, hn::Or(bc, exponent)))), byte);
    };
    return Px{mix(b.r, s.r), mix(b.g, s.g), mix(b.b, s.b), ra};
}

HWY_INLINE V SourceAlpha(V a, V opacity, bool full) { return full ? a : Mul8Bytes(a, opacity); }

HWY_INLINE Px Normal(const Px& b, const Px& s, V opacity, bool full) {
    const DI di;
    const DF df;
    const V zero = hn::Zero(di);
    const V sa = SourceAlpha(s.a, opacity, full);
    const V ra = hn::Sub(hn::Add(sa, b.a), Mul8Bytes(b.a, sa));
    const hn::Vec<DF> w = hn::Div(hn::ConvertTo(df, sa), hn::ConvertTo(df, hn::Max(ra, hn::Set(di, 1))));
    Px out = MixByWeight(b, s, w, ra);
    out = Select(hn::Eq(s.a, zero), b, out);
    return Select(hn::Eq(b.a, zero), Px{s.r, s.g, s.b, sa}, out);
}

// Normal over lanes whose backdrop is opaque: the result alpha is 255, so no division.
HWY_INLINE Px NormalOverOpaque(const Px& b, const Px& s, V opacity, bool full) {
    const DI di;
    const DF df;
    const V sa = SourceAlpha(s.a, opacity, full);
    const hn::Vec<DF> w = hn::Mul(hn::ConvertTo(df, sa), hn::Set(df, 1.0f / 255));
    return Select(hn::Eq(s.a, hn::Zero(di)), b, MixByWeight(b, s, w, b.a));
}

// Normal of whole vectors of packed pixels, the cases picked on whole pixels.
HWY_INLINE hn::Vec<DU> NormalPacked(hn::Vec<DU> below, hn::Vec<DU> above, V opacity, bool full) {
    const DI di;
    const DF df;
    const DU du;
    const hn::Vec<DU> alpha = hn::Set(du, 0xFF000000u), zero = hn::Zero(du);
    const Px b = Unpack(below), s = Unpack(above);
    const V sa = SourceAlpha(s.a, opacity, full);
    const hn::Mask<DU> sourceClear = hn::Eq(hn::And(above, alpha), zero);
    if (hn::AllTrue(du, hn::Eq(hn::And(below, alpha), alpha)))
        return hn::IfThenElse(sourceClear, below,
                              Pack(MixByWeight(b, s, hn::Mul(hn::ConvertTo(df, sa), hn::Set(df, 1.0f / 255)), b.a)));
    const V ra = hn::Sub(hn::Add(sa, b.a), Mul8Bytes(b.a, sa));
    const hn::Vec<DF> w = hn::Div(hn::ConvertTo(df, sa), hn::ConvertTo(df, hn::Max(ra, hn::Set(di, 1))));
    const hn::Vec<DU> out = hn::IfThenElse(sourceClear, below, Pack(MixByWeight(b, s, w, ra)));
    // A clear backdrop takes the source's colour, even where the source is clear too.
    const hn::Mask<DU> backdropClear = hn::Eq(hn::And(below, alpha), zero);
    if (hn::AllFalse(du, backdropClear)) return out;
    const hn::Vec<DU> passed = hn::Or(hn::AndNot(alpha, above), hn::ShiftLeft<24>(hn::BitCast(du, sa)));
    return hn::IfThenElse(backdropClear, passed, out);
}

HWY_INLINE Px Merge(const Px& b, const Px& s, V w) {
    const DI di;
    const V zero = hn::Zero(di);
    const M bClear = hn::Eq(b.a, zero), sClear = hn::Eq(s.a, zero);
    auto mix = [&](V bc, V sc) {
        return hn::IfThenElse(bClear, sc, hn::IfThenElse(sClear, bc, hn::Add(bc, Mul8(hn::Sub(sc, bc), w))));
    };
    const V ra = hn::Add(b.a, Mul8(hn::Sub(s.a, b.a), w));
    const M clear = hn::Eq(ra, zero);
    return Px{hn::IfThenZeroElse(clear, mix(b.r, s.r)), hn::IfThenZeroElse(clear, mix(b.g, s.g)),
              hn::IfThenZeroElse(clear, mix(b.b, s.b)), ra};
}

HWY_INLINE V Screen(V b, V s) { return hn::Sub(hn::Add(b, s), Mul8Bytes(b, s)); }

HWY_INLINE V HardLight(V b, V s) {
    const DI di;
    const V twice = hn::Add(s, s);
    return hn::IfThenElse(hn::Lt(s, hn::Set(di, 128)), Mul8(b, twice), Screen(b, hn::Sub(twice, hn::Set(di, 255))));
}

// One channel's blend colour in a separable mode computed in lanes.
template <int Mode>
HWY_INLINE V Separable(V b, V s) {
    const DI di;
    const V zero = hn::Zero(di), full = hn::Set(di, 255);
    if constexpr (Mode == 1) return Mul8Bytes(b, s);
    if constexpr (Mode == 2) return Screen(b, s);
    if constexpr (Mode == 3) return HardLight(s, b);
    if constexpr (Mode == 4) return hn::Min(b, s);
    if constexpr (Mode == 5) return hn::Max(b, s);
    if constexpr (Mode == 6) {
        const V inverse = hn::Sub(full, s);
        const V v = hn::IfThenElse(AtLeast(b, inverse), full, Div8(b, inverse));
        return hn::IfThenElse(hn::Eq(b, zero), zero, v);
    }
    if constexpr (Mode == 7) {
        const V inverse = hn::Sub(full, b);
        const V v = hn::IfThenElse(AtLeast(inverse, s), zero, hn::Sub(full, Div8(inverse, s)));
        return hn::IfThenElse(hn::Eq(b, full), full, v);
    }
    if constexpr (Mode == 8) return HardLight(b, s);
    if constexpr (Mode == 10) return hn::Abs(hn::Sub(b, s));
    if constexpr (Mode == 11) {
        const V m = Mul8Bytes(b, s);
        return hn::Sub(hn::Add(b, s), hn::Add(m, m));
    }
    if constexpr (Mode == 16) return hn::Min(hn::Add(b, s), full);
    if constexpr (Mode == 17) return hn::Max(hn::Sub(b, s), zero);
    if constexpr (Mode == 18) {
        const V v = hn::IfThenElse(AtLeast(b, s), full, Div8(b, s));
        return hn::IfThenElse(hn::Eq(b, zero), zero, v);
    }
    return s;
}

// Where the blend colour comes from: lanes (separable modes), or a row the caller filled
// (Soft Light from its table, the whole-colour modes in double precision).
template <int Mode>
HWY_INLINE Px Colour(const Px& b, const Px& s, const Rgba* given) {
    if constexpr (Mode == 9 || (Mode >= 12 && Mode <= 15)) {
        const Px d = Load(given);
        return Px{d.r, d.g, d.b, s.a};
    } else {
        return Px{Separable<Mode>(b.r, s.r), Separable<Mode>(b.g, s.g), Separable<Mode>(b.b, s.b), s.a};
    }
}

template <int Mode>
HWY_INLINE Px BlendLanes(const Px& b, const Px& s, V opacity, bool full, const Rgba* given) {
    const DI di;
    // Over an opaque backdrop both merges give the baseline back.
    if (hn::AllTrue(di, hn::Eq(b.a, hn::Set(di, 255)))) return NormalOverOpaque(b, Colour<Mode>(b, s, given), opacity, full);
    const Px baseline = Normal(b, Colour<Mode>(b, s, given), opacity, full);
    const Px plain = Normal(b, s, opacity, full);
    const Px weighted = Merge(plain, baseline, b.a);
    const Px out = Merge(weighted, baseline, Mul8Bytes(b.a, Mul8Bytes(s.a, opacity)));
    return Select(hn::Eq(b.a, hn::Zero(di)), plain, out);
}

constexpr size_t kBlock = 256;

// The whole-colour modes in double lanes, evaluated in the scalar rule's order.
using DD = hn::ScalableTag<double>;
using VD = hn::Vec<DD>;
using MD = hn::Mask<DD>;
using DH = hn::Rebind<int32_t, DD>;  // as many 32-bit lanes as there are doubles

struct Colour3 {
    VD c[3];
};

HWY_INLINE VD Lum(const Colour3& x) {
    const DD dd;
    return hn::Add(hn::Add(hn::Mul(hn::Set(dd, 0.3), x.c[0]), hn::Mul(hn::Set(dd, 0.59), x.c[1])),
                   hn::Mul(hn::Set(dd, 0.11), x.c[2]));
}
HWY_INLINE VD Lowest(const Colour3& x) { return hn::Min(hn::Min(x.c[0], x.c[1]), x.c[2]); }
HWY_INLINE VD Highest(const Colour3& x) { return hn::Max(hn::Max(x.c[0], x.c[1]), x.c[2]); }

HWY_INLINE Colour3 ClipColour(Colour3 x) {
    const DD dd;
    const VD one = hn::Set(dd, 1.0);
    const VD l = Lum(x), n = Lowest(x), m = Highest(x);
    const MD low = hn::Lt(n, hn::Zero(dd)), high = hn::Gt(m, one);
    const VD lowSpan = hn::IfThenElse(low, hn::Sub(l, n), one), highSpan = hn::IfThenElse(high, hn::Sub(m, l), one);
    // Most colours need no clipping: their divisions are skipped.
    if (!hn::AllFalse(dd, low))
        for (VD& c : x.c) c = hn::IfThenElse(low, hn::Add(l, hn::Div(hn::Mul(hn::Sub(c, l), l), lowSpan)), c);
    if (!hn::AllFalse(dd, high))
        for (VD& c : x.c) c = hn::IfThenElse(high, hn::Add(l, hn::Div(hn::Mul(hn::Sub(c, l), hn::Sub(one, l)), highSpan)), c);
    return x;
}

HWY_INLINE Colour3 SetLum(Colour3 x, VD lum) {
    const VD d = hn::Sub(lum, Lum(x));
    for (VD& c : x.c) c = hn::Add(c, d);
    return ClipColour(x);
}

// Roles as the strict comparisons pick them; a tie can give one channel two roles (the
// later write wins: max over mid, min over both) and another none (it keeps its value).
HWY_INLINE Colour3 SetSatStrict(const Colour3& x, VD s) {
    const DD dd;
    const VD zero = hn::Zero(dd);
    const VD r = x.c[0], g = x.c[1], b = x.c[2];
    const MD minR = hn::Lt(r, hn::Min(g, b)), gLessB = hn::Lt(g, b);
    const MD minG = hn::AndNot(minR, gLessB), minB = hn::AndNot(minR, hn::Not(gLessB));
    const MD maxR = hn::Gt(r, hn::Max(g, b)), gMoreB = hn::Gt(g, b);
    const MD maxG = hn::AndNot(maxR, gMoreB), maxB = hn::AndNot(maxR, hn::Not(gMoreB));
    const MD rg = hn::Gt(r, g), rb = hn::Gt(r, b), br = hn::Gt(b, r);
    // r > g: (g > b ? g : r > b ? b : r); otherwise (g > b ? (b > r ? b : r) : g)
    const MD midG = hn::Or(hn::And(rg, gMoreB), hn::AndNot(rg, hn::Not(gMoreB)));
    const MD midB = hn::Or(hn::And(rg, hn::AndNot(gMoreB, rb)), hn::AndNot(rg, hn::And(gMoreB, br)));
    const MD midR = hn::Not(hn::Or(midG, midB));
    auto pick = [&](MD inR, MD inG) { return hn::IfThenElse(inR, r, hn::IfThenElse(inG, g, b)); };
    const VD vmin = pick(minR, minG), vmid = pick(midR, midG), vmax = pick(maxR, maxG);
    const MD spread = hn::Gt(vmax, vmin);
    const VD mid = hn::IfThenElseZero(spread, hn::Div(hn::Mul(hn::Sub(vmid, vmin), s),
                                                      hn::IfThenElse(spread, hn::Sub(vmax, vmin), hn::Set(dd, 1.0))));
    const VD top = hn::IfThenElseZero(spread, s);
    const MD isMin[3] = {minR, minG, minB}, isMid[3] = {midR, midG, midB}, isMax[3] = {maxR, maxG, maxB};
    Colour3 out;
    for (int k = 0; k < 3; ++k)
        out.c[k] = hn::IfThenElse(isMin[k], zero, hn::IfThenElse(isMax[k], top, hn::IfThenElse(isMid[k], mid, x.c[k])));
    return out;
}

HWY_INLINE Colour3 SetSatRanged(const Colour3& x, VD s) {
    const DD dd;
    const VD lowest = Lowest(x), range = hn::Sub(Highest(x), lowest);
    const MD spread = hn::Gt(range, hn::Zero(dd));
    const VD safe = hn::IfThenElse(spread, range, hn::Set(dd, 1.0));
    Colour3 out;
    for (int k = 0; k < 3; ++k) out.c[k] = hn::IfThenElseZero(spread, hn::Div(hn::Mul(hn::Sub(x.c[k], lowest), s), safe));
    return out;
}

HWY_INLINE Colour3 SetSat(const Colour3& x, VD s, SaturationRule rule) {
    return rule == SaturationRule::Strict ? SetSatStrict(x, s) : SetSatRanged(x, s);
}

HWY_INLINE Colour3 LoadColour3(const Rgba* p) {
    const DD dd;
    const DH dh;
    const hn::Vec<DH> v = hn::BitCast(dh, hn::LoadU(hn::RebindToUnsigned<DH>(), reinterpret_cast<const uint32_t*>(p)));
    const hn::Vec<DH> byte = hn::Set(dh, 0xFF);
    const VD scale = hn::Set(dd, 255.0);
    return Colour3{{hn::Div(hn::PromoteTo(dd, hn::And(v, byte)), scale),
                    hn::Div(hn::PromoteTo(dd, hn::And(hn::ShiftRight<8>(v), byte)), scale),
                    hn::Div(hn::PromoteTo(dd, hn::And(hn::ShiftRight<16>(v), byte)), scale)}};
}

// (int)(255.0 * c): truncated toward zero, then kept as a byte.
HWY_INLINE void StoreColour3(const Colour3& x, Rgba* out) {
    const DD dd;
    const DH dh;
    const VD scale = hn::Set(dd, 255.0);
    const hn::Vec<DH> byte = hn::Set(dh, 0xFF);
    auto channel = [&](int k) { return hn::And(hn::DemoteTo(dh, hn::Mul(scale, x.c[k])), byte); };
    const hn::Vec<DH> v = hn::Or(channel(0), hn::Or(hn::ShiftLeft<8>(channel(1)), hn::ShiftLeft<16>(channel(2))));
    hn::StoreU(hn::BitCast(hn::RebindToUnsigned<DH>(), v), hn::RebindToUnsigned<DH>(), reinterpret_cast<uint32_t*>(out));
}

template <int Mode>
HWY_INLINE void HslLanes(const Rgba* backdrop, const Rgba* source, SaturationRule rule, Rgba* out) {
    const Colour3 b = LoadColour3(backdrop), s = LoadColour3(source);
    Colour3 d;
    if constexpr (Mode == 12) d = SetLum(SetSat(s, hn::Sub(Highest(b), Lowest(b)), rule), Lum(b));
    if constexpr (Mode == 13) d = SetLum(SetSat(b, hn::Sub(Highest(s), Lowest(s)), rule), Lum(b));
    if constexpr (Mode == 14) d = SetLum(s, Lum(b));
    if constexpr (Mode == 15) d = SetLum(b, Lum(s));
    StoreColour3(d, out);
}

// Soft Light from its table and the whole-colour modes in double lanes: the blend colours of
// a block, filled before the block is composited. Lanes whose colour is not used get one too.
template <int Mode>
void FillColours(const Rgba* row, const Rgba* source, size_t count, SaturationRule rule, Rgba* colours) {
    if constexpr (Mode == 9) {
        const uint8_t* table = SoftLightTable();
        for (size_t i = 0; i < count; ++i) {
            const Rgba b = row[i], s = source[i];
            colours[i] = Rgba{table[b.r * 256 + s.r], table[b.g * 256 + s.g], table[b.b * 256 + s.b], 0};
        }
    } else {
        const size_t N = hn::Lanes(DD());
        size_t i = 0;
        for (; i + N <= count; i += N) HslLanes<Mode>(row + i, source + i, rule, colours + i);
        for (; i < count; ++i) colours[i] = HslColour(Mode, row[i], source[i], rule);
    }
}

// Whole vectors only: `count` is a multiple of the lane count, at most kBlock.
template <int Mode>
HWY_INLINE void BlendBlock(Rgba* row, const Rgba* source, size_t count, int opacity, SaturationRule rule) {
    const DI di;
    const DU du;
    const size_t N = hn::Lanes(di);
    const V op = hn::Set(di, opacity);
    const bool full = opacity == 255;  // MUL8(a, 255) = a
    const hn::Vec<DU> zero = hn::Zero(du), alpha = hn::Set(du, 0xFF000000u);
    constexpr bool kGiven = Mode == 9 || (Mode >= 12 && Mode <= 15);
    Rgba colours[kGiven ? kBlock : 1];
    if constexpr (kGiven) FillColours<Mode>(row, source, count, rule, colours);
    for (size_t i = 0; i < count; i += N) {
        // Whole pixels first: the mask colour leaves the canvas, and in Normal at full
        // opacity an opaque source covers it.
        const hn::Vec<DU> packed = hn::LoadU(du, reinterpret_cast<const uint32_t*>(source + i));
        const hn::Mask<DU> skip = hn::Eq(packed, zero);
        if (hn::AllTrue(du, skip)) continue;
        if constexpr (Mode == 0) {
            if (opacity == 255) {
                const hn::Mask<DU> covers = hn::Eq(hn::And(packed, alpha), alpha);
                const hn::Mask<DU> plain = hn::Or(skip, covers);
                if (hn::AllTrue(du, plain)) {
                    if (hn::AllTrue(du, covers)) {
                        hn::StoreU(packed, du, reinterpret_cast<uint32_t*>(row + i));
                    } else {
                        const hn::Vec<DU> below = hn::LoadU(du, reinterpret_cast<const uint32_t*>(row + i));
                        hn::StoreU(hn::IfThenElse(covers, packed, below), du, reinterpret_cast<uint32_t*>(row + i));
                    }
                    continue;
                }
            }
        }
        const hn::Vec<DU> below = hn::LoadU(du, reinterpret_cast<const uint32_t*>(row + i));
        hn::Vec<DU> out;
        if constexpr (Mode == 0) {
            // On a clear backdrop the source passes unchanged.
            if (full && hn::AllTrue(du, hn::Eq(hn::And(below, alpha), zero))) out = packed;
            else out = NormalPacked(below, packed, op, full);
        } else {
            out = Pack(BlendLanes<Mode>(Unpack(below), Unpack(packed), op, full, colours + i * kGiven));
        }
        hn::StoreU(hn::IfThenElse(skip, below, out), du, reinterpret_cast<uint32_t*>(row + i));
    }
}

constexpr size_t kMostLanes = 64 / sizeof(Rgba);

template <int Mode>
void BlendRowMode(Rgba* row, const Rgba* source, size_t count, int opacity, SaturationRule rule) {
    const size_t N = hn::Lanes(DI());
    const size_t whole = count - count % N;
    for (size_t start = 0; start < whole; start += kBlock)
        BlendBlock<Mode>(row + start, source + start, std::min(kBlock, whole - start), opacity, rule);
    if (whole == count) return;
    // The tail as one vector: the lanes past it hold the mask colour, which leaves them alone.
    HWY_DASSERT(N <= kMostLanes);
    Rgba below[kMostLanes] = {}, above[kMostLanes] = {};
    const size_t rest = count - whole;
    std::memcpy(below, row + whole, rest * sizeof(Rgba));
    std::memcpy(above, source + whole, rest * sizeof(Rgba));
    BlendBlock<Mode>(below, above, N, opacity, rule);
    std::memcpy(row + whole, below, rest * sizeof(Rgba));
}

template <int Mode>
void BlendRowsMode(Rgba* row, size_t rowStride, const Rgba* source, size_t sourceStride, size_t count, size_t rows, int opacity,
                   SaturationRule rule) {
    for (size_t y = 0; y < rows; ++y) BlendRowMode<Mode>(row + y * rowStride, source + y * sourceStride, count, opacity, rule);
}

}  // namespace

void BlendRowsLanes(int mode, Rgba* row, size_t rowStride, const Rgba* source, size_t sourceStride, size_t count, size_t rows,
                    int opacity, SaturationRule rule) {
    switch (IsBlendMode(mode) ? mode : 0) {
#define EDITORPIXELS_MODE(n) \
    case n: return BlendRowsMode<n>(row, rowStride, source, sourceStride, count, rows, opacity, rule);
        EDITORPIXELS_MODE(0)
        EDITORPIXELS_MODE(1) EDITORPIXELS_MODE(2) EDITORPIXELS_MODE(3) EDITORPIXELS_MODE(4) EDITORPIXELS_MODE(5)
            EDITORPIXELS_MODE(6) EDITORPIXELS_MODE(7) EDITORPIXELS_MODE(8) EDITORPIXELS_MODE(9) EDITORPIXELS_MODE(10)
                EDITORPIXELS_MODE(11) EDITORPIXELS_MODE(12) EDITORPIXELS_MODE(13) EDITORPIXELS_MODE(14) EDITORPIXELS_MODE(15)
                    EDITORPIXELS_MODE(16) EDITORPIXELS_MODE(17) EDITORPIXELS_MODE(18)
#undef EDITORPIXELS_MODE
    }
}

int64_t LanesTarget() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace editorpixels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace editorpixels {
namespace {

// Highway's own run-time dispatch lives in its shared library; the builds are chosen here
// instead so the tools load nothing beyond libc.
using RowsFunction = void (*)(int, Rgba*, size_t, const Rgba*, size_t, size_t, size_t, int, SaturationRule);

struct LaneBuild {
    int64_t target;
    const char* name;
    RowsFunction rows;
    int64_t (*built)();
};

static_assert((HWY_TARGETS & HWY_AVX3_DL) == 0, "a target built here is missing from the table");

// Best first; the compiled baseline last, so one entry always runs.
constexpr LaneBuild kBuilds[] = {
#if HWY_TARGETS & HWY_AVX3
    {HWY_AVX3, "AVX3", &N_AVX3::BlendRowsLanes, &N_AVX3::LanesTarget},
#endif
#if HWY_TARGETS & HWY_AVX2
    {HWY_AVX2, "AVX2", &N_AVX2::BlendRowsLanes, &N_AVX2::LanesTarget},
#endif
#if HWY_TARGETS & HWY_SSE4
    {HWY_SSE4, "SSE4", &N_SSE4::BlendRowsLanes, &N_SSE4::LanesTarget},
#endif
#if HWY_TARGETS & HWY_SSSE3
    {HWY_SSSE3, "SSSE3", &N_SSSE3::BlendRowsLanes, &N_SSSE3::LanesTarget},
#endif
#if HWY_TARGETS & HWY_EMU128
    {HWY_EMU128, "EMU128", &N_EMU128::BlendRowsLanes, &N_EMU128::LanesTarget},
#endif
#if HWY_TARGETS & HWY_SCALAR
    {HWY_SCALAR, "SCALAR", &N_SCALAR::BlendRowsLanes, &N_SCALAR::LanesTarget},
#endif
};

uint64_t Xcr0() {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}

// Every feature each build's code is compiled for, and the registers the system saves.
int64_t TargetsThisProcessorRuns() {
    int64_t runs = HWY_STATIC_TARGET | HWY_EMU128 | HWY_SCALAR;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return runs;
    const unsigned maxLeaf = a;
    unsigned c1 = 0;
    if (!__get_cpuid(1, &a, &b, &c1, &d)) return runs;
    unsigned b7 = 0;
    if (maxLeaf >= 7) __get_cpuid_count(7, 0, &a, &b7, &c, &d);
    auto has = [](unsigned reg, std::initializer_list<int> bits) {
        for (int bit : bits)
            if (!(reg >> bit & 1u)) return false;
        return true;
    };
    if (!has(c1, {0, 9})) return runs;  // SSE3, SSSE3
    runs |= HWY_SSSE3;
    if (!has(c1, {19, 20, 1, 25})) return runs;  // SSE4.1, SSE4.2, PCLMULQDQ, AES
    runs |= HWY_SSE4;
    if (!has(c1, {27, 28, 12, 29}) || !has(b7, {5, 3, 8})) return runs;  // OSXSAVE AVX FMA F16C, AVX2 BMI BMI2
    const uint64_t xcr0 = Xcr0();
    if ((xcr0 & 0x6) != 0x6) return runs;  // XMM and YMM state
    runs |= HWY_AVX2;
    if (!has(b7, {16, 17, 30, 31}) || (xcr0 & 0xe0) != 0xe0) return runs;  // AVX-512 F DQ BW VL, its state
    return runs | HWY_AVX3;
}

// cpuid traps in virtual machines: asked once, on first use, not at start-up.
int64_t ProcessorTargets() {
    static const int64_t targets = TargetsThisProcessorRuns();
    return targets;
}

std::atomic<const LaneBuild*> chosen{nullptr};

const LaneBuild* Best() {
    for (const LaneBuild& build : kBuilds)
        if (ProcessorTargets() & build.target) return &build;
    return &kBuilds[sizeof kBuilds / sizeof kBuilds[0] - 1];
}

const LaneBuild& Chosen() {
    const LaneBuild* build = chosen.load(std::memory_order_relaxed);
    if (!build) chosen.store(build = Best(), std::memory_order_relaxed);
    return *build;
}

// The best build the compiler's own target runs everywhere: no processor check needed.
const LaneBuild& Unasked() {
    for (const LaneBuild& build : kBuilds)
        if ((HWY_STATIC_TARGET | HWY_EMU128 | HWY_SCALAR) & build.target) return build;
    return kBuilds[sizeof kBuilds / sizeof kBuilds[0] - 1];
}

// Pixels blended before the processor is asked: its check (several cpuid leaves, each
// trapping in a virtual machine) costs about what these take on the unasked build, and it
// is most of the blending a one-frame sprite does.
constexpr uint64_t kPixelsBeforeAsking = 8192;
std::atomic<uint64_t> unaskedPixels{0};

}  // namespace

void BlendRows(int mode, Rgba* row, size_t rowStride, const Rgba* source, size_t sourceStride, size_t count, size_t rows,
               int opacity, SaturationRule rule) {
    if (!chosen.load(std::memory_order_relaxed) &&
        unaskedPixels.fetch_add(uint64_t(count) * rows, std::memory_order_relaxed) + uint64_t(count) * rows <=
            kPixelsBeforeAsking)
        return Unasked().rows(mode, row, rowStride, source, sourceStride, count, rows, opacity, rule);
    Chosen().rows(mode, row, rowStride, source, sourceStride, count, rows, opacity, rule);
}

int64_t BlendRowTarget() { return Chosen().built(); }

std::vector<LaneTarget> BlendRowTargets() {
    std::vector<LaneTarget> targets;
    for (const LaneBuild& build : kBuilds)
        if (ProcessorTargets() & build.target) targets.push_back({build.target, build.name});
    return targets;
}

bool ForceBlendRowTarget(int64_t target) {
    if (target == 0) return chosen.store(Best()), true;
    for (const LaneBuild& build : kBuilds)
        if (build.target == target && (ProcessorTargets() & target)) return chosen.store(&build), true;
    return false;
}

void BlendRow(int mode, Rgba* row, const Rgba* source, size_t count, int opacity, SaturationRule rule) {
    BlendRows(mode, row, 0, source, 0, count, 1, opacity, rule);
}

}  // namespace editorpixels
#endif
