// Run at build time: FFTW's wisdom of the plans trackmill-analyze makes,
// chosen by estimate (FFTW_ESTIMATE) as the program would choose them, for
// every power of 2 it may take, each size's on its own. Printed as a C++
// header, so that the program imports the wisdom of the sizes a run takes
// instead of planning them anew: the same plans, in a fraction of the time.
//
// usage: make_wisdom > fftw_wisdom.h
#include <fftw3.h>

#include <cstdio>
#include <string>

namespace {

// The text as a C++ string literal.
std::string literal(const char *text) {
    std::string out = "\"";
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c == '\n')
            out += "\\n\"\n    \"";
        else if (*c == '"' || *c == '\\')
            out += std::string("\\") + *c;
        else
            out += *c;
    }
    return out + "\"";
}

// The wisdom of one plan of size samples, forward (real to complex) or
// inverse, alone.
std::string wisdom_of(int size, bool inverse) {
    fftwf_forget_wisdom();
    float *in = fftwf_alloc_real(static_cast<std::size_t>(size));
    fftwf_complex *out = fftwf_alloc_complex(static_cast<std::size_t>(size / 2 + 1));
    fftwf_plan plan = inverse ? fftwf_plan_dft_c2r_1d(size, out, in, FFTW_ESTIMATE)
                              : fftwf_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    char *text = fftwf_export_wisdom_to_string();
    std::string kept = text;
    fftwf_free(text);
    return kept;
}

} // namespace

int main() {
    std::printf("// Made at build time by make_wisdom: FFTW's wisdom of its plans by\n"
                "// estimate, one entry a size and a direction.\n"
                "#pragma once\n\n"
                "namespace analyze {\n\n"
                "struct StoredWisdom {\n"
                "    int size;\n"
                "    bool inverse; // complex to real\n"
                "    const char *text;\n"
                "};\n\n"
                "inline constexpr StoredWisdom STORED_WISDOM[] = {\n");
    for (int size = 32; size <= (1 << 18); size *= 2)
        for (const bool inverse : {false, true})
            std::printf("    {%d, %s,\n    %s},\n", size, inverse ? "true" : "false",
                        literal(wisdom_of(size, inverse).c_str()).c_str());
    std::printf("};\n\n} // namespace analyze\n");
    return std::ferror(stdout) ? 1 : 0;
}
