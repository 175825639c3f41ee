// The calling convention of every export, checked where a slip shows: on 32-bit x86, a function
// that the header declares with the API convention must remove its own arguments from the stack.
// A caller that trusts the declaration is corrupted otherwise, so each export is called through
// a harness that measures the stack pointer across the call.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "loaded_library.h"

// Calls function with count 32-bit arguments, pushed right to left as the API convention passes
// them. Returns how far the stack pointer moved across the call: 0 when the function removed
// exactly its arguments; result receives what it left in EAX.
extern "C" int32_t CallMeasuringStack(const void* function, const uint32_t* arguments,
                                      uint32_t count,
                                      uint32_t* result) __asm__("vantrel_call_measuring_stack");

asm(R"(
    .text
    .globl vantrel_call_measuring_stack
vantrel_call_measuring_stack:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl 20(%ebp), %edx
    movl %eax, (%edx)
    movl %esp, %eax
    subl %edi, %eax
    movl %edi, %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
)");

namespace vantrel::abi_test {
namespace {

template <typename T>
uint32_t Word(T value) {
  static_assert(sizeof(T) == 4, "every argument of the exports is one 32-bit word");
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
}
uint32_t Word(int32_t value) {
  return static_cast<uint32_t>(value);
}

struct Call {
  int32_t stack_shift;
  uint32_t result;
};

// Calls function, a pointer of its declared type, with the given arguments; their number comes
// from the declared type, so a declaration that disagrees with the library fails to build.
template <typename Result, typename... Parameters>
Call MeasuredCall(Result(VNTRLK05_CALL* function)(Parameters...), Parameters... arguments) {
  const std::array<uint32_t, sizeof...(Parameters) + 1> words = {Word(arguments)..., 0};
  Call call{};
  call.stack_shift = CallMeasuringStack(reinterpret_cast<const void*>(function), words.data(),
                                        sizeof...(Parameters), &call.result);
  return call;
}

int32_t __stdcall TakesTwoAndRemovesThem(int32_t a, int32_t b) {
  return a + b;
}
int32_t __cdecl TakesTwoAndLeavesThem(int32_t a, int32_t b) {
  return a - b;
}

TEST(StackCheckTest, TheHarnessSeesAFunctionThatLeavesItsArguments) {
  const std::array<uint32_t, 2> words = {7, 5};
  uint32_t result = 0;
  EXPECT_EQ(CallMeasuringStack(reinterpret_cast<const void*>(&TakesTwoAndRemovesThem), words.data(),
                               2, &result),
            0);
  EXPECT_EQ(result, 12u);
  EXPECT_EQ(CallMeasuringStack(reinterpret_cast<const void*>(&TakesTwoAndLeavesThem), words.data(),
                               2, &result),
            -8);
  EXPECT_EQ(result, 2u);
}

TEST(StackCheckTest, EveryExportRemovesExactlyItsArguments) {
  const Vntrlk05Functions& library = Library();
  VNTRLK05_TEXT variable = nullptr;

  // Port 9 does not exist, so nothing is opened and the sends below write nothing.
  const Call open = MeasuredCall(library.ser_open, int32_t{9}, int32_t{9600});
  EXPECT_EQ(open.stack_shift, 0) << "SER_OPEN";
  EXPECT_EQ(open.result, 0u) << "SER_OPEN";
  EXPECT_EQ(MeasuredCall(library.ser_rawsend, &variable).stack_shift, 0) << "SER_RAWSEND";
  const char* const text = nullptr;
  EXPECT_EQ(MeasuredCall(library.ser_rawsend_bv, text).stack_shift, 0) << "SER_RAWSEND_BV";
  EXPECT_EQ(MeasuredCall(library.ser_send, &variable).stack_shift, 0) << "SER_SEND";
  library.free_string(variable);
  EXPECT_EQ(MeasuredCall(library.ser_send_bv, text).stack_shift, 0) << "SER_SEND_BV";
  const Call version = MeasuredCall(library.ser_versinfo);
  EXPECT_EQ(version.stack_shift, 0) << "SER_VERSINFO";
  EXPECT_NE(version.result, 0u) << "SER_VERSINFO";
  library.free_string(reinterpret_cast<VNTRLK05_TEXT>(static_cast<uintptr_t>(version.result)));
  const Call close = MeasuredCall(library.ser_close);
  EXPECT_EQ(close.stack_shift, 0) << "SER_CLOSE";
  EXPECT_EQ(close.result, 0xFFFFFFFFu) << "SER_CLOSE returns -1";
}

}  // namespace
}  // namespace vantrel::abi_test
