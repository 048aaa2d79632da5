// The four models for one scenario: each directly at PGA and PGV, and at a
// spectral period by interpolation between the two tabulated periods that
// bracket it.
#include <array>
#include <cmath>

#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/missing.hpp"
#include "math/float_math.hpp"

namespace kestrelshake {

namespace {

// The standard deviations of each model's outputs; each is interpolated on its own.
constexpr std::array as08_deviations{&as08_outputs::Sigest, &as08_outputs::Sigmea,
                                     &as08_outputs::Tau, &as08_outputs::SigTest,
                                     &as08_outputs::SigTmea};
constexpr std::array ba08_deviations{&ba08_outputs::Sigma, &ba08_outputs::Tau_U,
                                     &ba08_outputs::Sig_TU, &ba08_outputs::Tau_M,
                                     &ba08_outputs::Sig_TM};
constexpr std::array cb08_deviations{&cb08_outputs::Sigma, &cb08_outputs::Tau,
                                     &cb08_outputs::SigArb, &cb08_outputs::SigT};
constexpr std::array cy08_deviations{&cy08_outputs::Tau, &cy08_outputs::SigInfer,
                                     &cy08_outputs::SigTinfer, &cy08_outputs::SigMeas,
                                     &cy08_outputs::SigTmeas};

// Every output the missing mark: a model that does not apply.
template <typename Outputs, std::size_t N>
Outputs missing_outputs(const std::array<float Outputs::*, N>& deviations) {
    Outputs out;
    out.Y = missing_mark;
    for (float Outputs::*d : deviations) out.*d = missing_mark;
    return out;
}

// Median between two tabulated periods, linear in ln(Y) against ln(T); a
// median missing at the bracketing periods stays missing.
float interpolated_median(const float& Yb, const float& Ye, const period_bracket& p,
                          const float& lnT) {
    if (Yb == missing_mark || Ye == missing_mark) return missing_mark;
    return math::exp(interpolated(math::log(Yb), math::log(Ye), p.lnTb, p.lnTe, lnT));
}

// The outputs at a spectral period from those at its bracketing periods:
// standard deviations linear in the value against ln(T).
template <typename Outputs, std::size_t N>
Outputs interpolated_outputs(const Outputs& b, const Outputs& e, const period_bracket& p,
                             const float& lnT, const std::array<float Outputs::*, N>& deviations) {
    Outputs out;
    out.Y = interpolated_median(b.Y, e.Y, p, lnT);
    for (float Outputs::*d : deviations) out.*d = interpolated(b.*d, e.*d, p.lnTb, p.lnTe, lnT);
    return out;
}

// The period of a scenario: PGA and PGV evaluated directly, a spectral period
// through its brackets in the two tables.
struct scenario_period {
    float T;
    bool peak;                        // PGA (0) or PGV (-1)
    float lnT;                        // spectral periods only
    period_bracket as08_cy08, ba08_cb08;
};

// One model at the scenario's period: evaluate(T) at a tabulated period T.
template <typename Outputs, std::size_t N, typename Evaluate>
Outputs at_period(const scenario_period& p, const period_bracket& bracket,
                  const std::array<float Outputs::*, N>& deviations, const Evaluate& evaluate) {
    if (p.peak) return evaluate(p.T);
    const Outputs b = evaluate(bracket.Tb);
    const Outputs e = evaluate(bracket.Te);
    return interpolated_outputs(b, e, bracket, p.lnT, deviations);
}

// The brackets, found once: the first model evaluated tests the period (AS08,
// or BA08 when the rake is unspecified), as evaluating in model order would.
scenario_period period_of(const model_inputs& in) {
    scenario_period p{in.T, in.T <= 0.0f, 0.0f, {}, {}};
    if (p.peak) return p;
    if (!in.rake_unspecified) {
        require_inside_table(in.T, as08_periods);
        p.as08_cy08 = bracket_period(in.T, as08_periods);
    }
    require_inside_table(in.T, ba08_periods);
    p.ba08_cb08 = bracket_period(in.T, ba08_periods);
    p.lnT = math::log(in.T);
    return p;
}

bool applies(const model_code& model, const model_inputs& in) {
    return model_applies(model, in.rake_unspecified, in.aftershock);
}

}  // namespace

ground_motion evaluate_models(const model_tables& tables, const model_inputs& in) {
    const scenario_period p = period_of(in);
    ground_motion g;
    g.as08 = !applies(model_code::as08, in)
                 ? missing_outputs(as08_deviations)
                 : at_period(p, p.as08_cy08, as08_deviations, [&](const float& T) {
                       return as08_evaluate(tables.as08, in.as08, T);
                   });
    g.ba08 = !applies(model_code::ba08, in)
                 ? missing_outputs(ba08_deviations)
                 : at_period(p, p.ba08_cb08, ba08_deviations, [&](const float& T) {
                       return ba08_evaluate(tables.ba08, in.ba08, T);
                   });
    g.cb08 = !applies(model_code::cb08, in)
                 ? missing_outputs(cb08_deviations)
                 : at_period(p, p.ba08_cb08, cb08_deviations, [&](const float& T) {
                       return cb08_evaluate(tables.cb08, in.cb08, T);
                   });
    g.cy08 = !applies(model_code::cy08, in)
                 ? missing_outputs(cy08_deviations)
                 : at_period(p, p.as08_cy08, cy08_deviations, [&](const float& T) {
                       return cy08_evaluate(tables.cy08, in.cy08, T);
                   });
    return g;
}

}  // namespace kestrelshake
