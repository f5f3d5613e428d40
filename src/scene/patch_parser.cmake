# Two changes to the parser byacc generated, applied at build time:
# - end-of-line recovery: where the parser finds no action for the token in
#   hand but the state can shift TOK_EOL, the rest of the line is skipped and
#   TOK_EOL taken in place of the token (see parser.y); the line end is no
#   real token, so its shift leaves the recovery counter as it was;
# - a stack overflow gives up with result 1 like every other giving up.
# Usage: cmake -DINPUT=raw.cpp -DOUTPUT=parser.cpp -P patch_parser.cmake
file(READ "${INPUT}" text)

function(patch_once anchor replacement)
  string(FIND "${text}" "${anchor}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "parser patch: anchor not found in ${INPUT}:\n${anchor}")
  endif()
  string(REPLACE "${anchor}" "${replacement}" patched "${text}")
  set(text "${patched}" PARENT_SCOPE)
endfunction()

patch_once("    if (yyerrflag != 0) goto yyinrecovery;\n"
"    if (yychar != TOK_EOL && ((yyn = yysindex[yystate]) != 0) && (yyn += TOK_EOL) >= 0 &&
            yyn <= YYTABLESIZE && yycheck[yyn] == (YYINT) TOK_EOL)
    {
        yy_skip_line();
        yychar = TOK_EOL;
        if (yyerrflag > 0) ++yyerrflag;  /* the shift that follows lowers it again */
        goto yyloop;
    }
    if (yyerrflag != 0) goto yyinrecovery;\n")

patch_once("yyabort_nomem:\n#endif /* YYBTYACC */\n    yyresult = 2;\n"
           "yyabort_nomem:\n#endif /* YYBTYACC */\n    yyresult = 1;\n")

file(WRITE "${OUTPUT}" "${text}")
