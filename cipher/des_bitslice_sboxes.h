// The eight DES S-boxes as boolean circuits over bit slices (internal header).
//
// Each function takes the six S-box input bits a1..a6 (a1 the first, row-selecting bit) of as
// many blocks as V has bits, and XORs the four output bits (out1 the most significant) into
// its accumulators. V is any type with ~, &, |, ^: a 64-bit word, or a GCC vector of words.
//
// The expressions are Roman Rusakov's gate-count-optimised DES S-box formulas (AND, OR, XOR,
// NOT and AND-NOT; 49 44 46 33 48 46 46 41 gates). Each intermediate is named after its truth
// table, which makes a slip in one gate easy to spot. This header uses no library code, so it
// can be compiled for a wider instruction set than the rest of the program.
#pragma once

namespace vaultrix::des_bitslice {
namespace {

template <class V> inline V and_not(V a, V b) {
    return a & ~b;
}

template <class V> inline void sbox1(V a1, V a2, V a3, V a4, V a5, V a6, V& out1, V& out2, V& out3, V& out4) {
    const V x55005500 = and_not(a1, a5);
    const V x5A0F5A0F = a4 ^ x55005500;
    const V x3333FFFF = a3 | a6;
    const V x66666666 = a1 ^ a3;
    const V x22226666 = x3333FFFF & x66666666;
    const V x2D2D6969 = a4 ^ x22226666;
    const V x25202160 = and_not(x2D2D6969, x5A0F5A0F);

    const V x00FFFF00 = a5 ^ a6;
    const V x33CCCC33 = a3 ^ x00FFFF00;
    const V x4803120C = and_not(x5A0F5A0F, x33CCCC33);
    const V x2222FFFF = a6 | x22226666;
    const V x6A21EDF3 = x4803120C ^ x2222FFFF;
    const V x4A01CC93 = and_not(x6A21EDF3, x25202160);

    const V x5555FFFF = a1 | a6;
    const V x7F75FFFF = x6A21EDF3 | x5555FFFF;
    const V x00D20096 = and_not(a5, x2D2D6969);
    const V x7FA7FF69 = x7F75FFFF ^ x00D20096;

    const V x0A0A0000 = and_not(a4, x5555FFFF);
    const V x0AD80096 = x00D20096 ^ x0A0A0000;
    const V x00999900 = and_not(x00FFFF00, x66666666);
    const V x0AD99996 = x0AD80096 | x00999900;

    const V x22332233 = and_not(a3, x55005500);
    const V x257AA5F0 = x5A0F5A0F ^ x7F75FFFF;
    const V x054885C0 = and_not(x257AA5F0, x22332233);
    const V xFAB77A3F = ~x054885C0;
    const V x2221EDF3 = x3333FFFF & x6A21EDF3;
    const V xD89697CC = xFAB77A3F ^ x2221EDF3;
    out3 ^= and_not(x7FA7FF69, a2) ^ xD89697CC;

    const V x05B77AC0 = x00FFFF00 ^ x054885C0;
    const V x05F77AD6 = x00D20096 | x05B77AC0;
    const V x36C48529 = x3333FFFF ^ x05F77AD6;
    const V x6391D07C = a1 ^ x36C48529;
    const V xBB0747B0 = xD89697CC ^ x6391D07C;
    out1 ^= (x25202160 | a2) ^ xBB0747B0;

    const V x4C460000 = x3333FFFF ^ x7F75FFFF;
    const V x4EDF9996 = x0AD99996 | x4C460000;
    const V x2D4E49EA = x6391D07C ^ x4EDF9996;
    const V xBBFFFFB0 = x00FFFF00 | xBB0747B0;
    const V x96B1B65A = x2D4E49EA ^ xBBFFFFB0;
    out2 ^= (x4A01CC93 | a2) ^ x96B1B65A;

    const V x5AFF5AFF = a5 | x5A0F5A0F;
    const V x52B11215 = and_not(x5AFF5AFF, x2D4E49EA);
    const V x4201C010 = x4A01CC93 & x6391D07C;
    const V x10B0D205 = x52B11215 ^ x4201C010;
    out4 ^= (x10B0D205 | a2) ^ x0AD99996;
}

template <class V> inline void sbox2(V a1, V a2, V a3, V a4, V a5, V a6, V& out1, V& out2, V& out3, V& out4) {
    const V x33CC33CC = a2 ^ a5;

    const V x55550000 = and_not(a1, a6);
    const V x00AA00FF = and_not(a5, x55550000);
    const V x33BB33FF = a2 | x00AA00FF;

    const V x33CC0000 = and_not(x33CC33CC, a6);
    const V x11441144 = a1 & x33CC33CC;
    const V x11BB11BB = a5 ^ x11441144;
    const V x003311BB = and_not(x11BB11BB, x33CC0000);

    const V x00000F0F = a3 & a6;
    const V x336600FF = x00AA00FF ^ x33CC0000;
    const V x332200FF = x33BB33FF & x336600FF;
    const V x332200F0 = and_not(x332200FF, x00000F0F);

    const V x0302000F = a3 & x332200FF;
    const V xAAAAAAAA = ~a1;
    const V xA9A8AAA5 = x0302000F ^ xAAAAAAAA;
    const V x33CCCC33 = a6 ^ x33CC33CC;
    const V x33CCC030 = and_not(x33CCCC33, x00000F0F);
    const V x9A646A95 = xA9A8AAA5 ^ x33CCC030;
    out2 ^= and_not(a4, x332200F0) ^ x9A646A95;

    const V x00333303 = and_not(a2, x33CCC030);
    const V x118822B8 = x11BB11BB ^ x00333303;
    const V xA8208805 = and_not(xA9A8AAA5, x118822B8);
    const V x3CC3C33C = a3 ^ x33CCCC33;
    const V x94E34B39 = xA8208805 ^ x3CC3C33C;
    out1 ^= and_not(x33BB33FF, a4) ^ x94E34B39;

    const V x0331330C = x0302000F ^ x00333303;
    const V x3FF3F33C = x3CC3C33C | x0331330C;
    const V xA9DF596A = x33BB33FF ^ x9A646A95;
    const V xA9DF5F6F = x00000F0F | xA9DF596A;
    const V x962CAC53 = x3FF3F33C ^ xA9DF5F6F;

    const V xA9466A6A = x332200FF ^ x9A646A95;
    const V x3DA52153 = x94E34B39 ^ xA9466A6A;
    const V x29850143 = xA9DF5F6F & x3DA52153;
    const V x33C0330C = x33CC33CC & x3FF3F33C;
    const V x1A45324F = x29850143 ^ x33C0330C;
    out3 ^= (x1A45324F | a4) ^ x962CAC53;

    const V x0A451047 = and_not(x1A45324F, x118822B8);
    const V xBBDFDD7B = x33CCCC33 | xA9DF596A;
    const V xB19ACD3C = x0A451047 ^ xBBDFDD7B;
    out4 ^= (x003311BB | a4) ^ xB19ACD3C;
}

template <class V> inline void sbox3(V a1, V a2, V a3, V a4, V a5, V a6, V& out1, V& out2, V& out3, V& out4) {
    const V x44444444 = and_not(a1, a2);
    const V x0F0FF0F0 = a3 ^ a6;
    const V x4F4FF4F4 = x44444444 | x0F0FF0F0;
    const V x00FFFF00 = a4 ^ a6;
    const V x00AAAA00 = and_not(x00FFFF00, a1);
    const V x4FE55EF4 = x4F4FF4F4 ^ x00AAAA00;

    const V x3C3CC3C3 = a2 ^ x0F0FF0F0;
    const V x3C3C0000 = and_not(x3C3CC3C3, a6);
    const V x7373F4F4 = x4F4FF4F4 ^ x3C3C0000;
    const V x0C840A00 = and_not(x4FE55EF4, x7373F4F4);

    const V x00005EF4 = a6 & x4FE55EF4;
    const V x00FF5EFF = a4 | x00005EF4;
    const V x00555455 = a1 & x00FF5EFF;
    const V x3C699796 = x3C3CC3C3 ^ x00555455;
    out4 ^= and_not(x4FE55EF4, a5) ^ x3C699796;

    const V x000FF000 = x0F0FF0F0 & x00FFFF00;
    const V x55AA55AA = a1 ^ a4;
    const V x26D9A15E = x7373F4F4 ^ x55AA55AA;
    const V x2FDFAF5F = a3 | x26D9A15E;
    const V x2FD00F5F = and_not(x2FDFAF5F, x000FF000);

    const V x55AAFFAA = x00AAAA00 | x55AA55AA;
    const V x28410014 = and_not(x3C699796, x55AAFFAA);
    const V x000000FF = a4 & a6;
    const V x000000CC = and_not(x000000FF, a2);
    const V x284100D8 = x28410014 ^ x000000CC;

    const V x204100D0 = x7373F4F4 & x284100D8;
    const V x3C3CC3FF = x3C3CC3C3 | x000000FF;
    const V x1C3CC32F = and_not(x3C3CC3FF, x204100D0);
    const V x4969967A = a1 ^ x1C3CC32F;
    out2 ^= (x2FD00F5F & a5) ^ x4969967A;

    const V x4CC44CC4 = and_not(x4FE55EF4, a2);
    const V x40C040C0 = and_not(x4CC44CC4, a3);
    const V xC3C33C3C = ~x3C3CC3C3;
    const V x9669C396 = x55AAFFAA ^ xC3C33C3C;
    const V xD6A98356 = x40C040C0 ^ x9669C396;
    out1 ^= and_not(a5, x0C840A00) ^ xD6A98356;

    const V xD6E9C3D6 = x40C040C0 | x9669C396;
    const V x4CEEEEC4 = x00AAAA00 | x4CC44CC4;
    const V x9A072D12 = xD6E9C3D6 ^ x4CEEEEC4;
    const V x001A000B = and_not(a4, x4FE55EF4);
    const V x9A1F2D1B = x9A072D12 | x001A000B;
    out3 ^= and_not(a5, x284100D8) ^ x9A1F2D1B;
}

template <class V> inline void sbox4(V a1, V a2, V a3, V a4, V a5, V a6, V& out1, V& out2, V& out3, V& out4) {
    const V x5A5A5A5A = a1 ^ a3;
    const V x0F0FF0F0 = a3 ^ a5;
    const V x33FF33FF = a2 | a4;
    const V x33FFCC00 = a5 ^ x33FF33FF;
    const V x0C0030F0 = and_not(x0F0FF0F0, x33FFCC00);
    const V x0C0CC0C0 = and_not(x0F0FF0F0, a2);
    const V x0CF3C03F = a4 ^ x0C0CC0C0;
    const V x5EFBDA7F = x5A5A5A5A | x0CF3C03F;
    const V x52FBCA0F = and_not(x5EFBDA7F, x0C0030F0);
    const V x61C8F93C = a2 ^ x52FBCA0F;

    const V x00C0C03C = x0CF3C03F & x61C8F93C;
    const V x0F0F30C0 = and_not(x0F0FF0F0, x00C0C03C);
    const V x3B92A366 = x5A5A5A5A ^ x61C8F93C;
    const V x30908326 = and_not(x3B92A366, x0F0F30C0);
    const V x3C90B3D6 = x0C0030F0 ^ x30908326;

    const V x33CC33CC = a2 ^ a4;
    const V x0C0CFFFF = a5 | x0C0CC0C0;
    const V x379E5C99 = x3B92A366 ^ x0C0CFFFF;
    const V x04124C11 = and_not(x379E5C99, x33CC33CC);
    const V x56E9861E = x52FBCA0F ^ x04124C11;
    out1 ^= and_not(a6, x3C90B3D6) ^ x56E9861E;

    const V xA91679E1 = ~x56E9861E;
    out2 ^= and_not(x3C90B3D6, a6) ^ xA91679E1;

    const V x9586CA37 = x3C90B3D6 ^ xA91679E1;
    const V x8402C833 = and_not(x9586CA37, x33CC33CC);
    const V x84C2C83F = x00C0C03C | x8402C833;
    const V xB35C94A6 = x379E5C99 ^ x84C2C83F;
    out3 ^= (x61C8F93C | a6) ^ xB35C94A6;
    out4 ^= (a6 & x61C8F93C) ^ xB35C94A6;
}

template <class V> inline void sbox5(V a1, V a2, V a3, V a4, V a5, V a6, V& out1, V& out2, V& out3, V& out4) {
    const V x77777777 = a1 | a3;
    const V x77770000 = and_not(x77777777, a6);
    const V x22225555 = a1 ^ x77770000;
    const V x11116666 = a3 ^ x22225555;
    const V x1F1F6F6F = a4 | x11116666;

    const V x70700000 = and_not(x77770000, a4);
    const V x43433333 = a3 ^ x70700000;
    const V x00430033 = a5 & x43433333;
    const V x55557777 = a1 | x11116666;
    const V x55167744 = x00430033 ^ x55557777;
    const V x5A19784B = a4 ^ x55167744;

    const V x5A1987B4 = a6 ^ x5A19784B;
    const V x7A3BD7F5 = x22225555 | x5A1987B4;
    const V x003B00F5 = a5 & x7A3BD7F5;
    const V x221955A0 = x22225555 ^ x003B00F5;
    const V x05050707 = a4 & x55557777;
    const V x271C52A7 = x221955A0 ^ x05050707;

    const V x2A2A82A0 = and_not(x7A3BD7F5, a1);
    const V x6969B193 = x43433333 ^ x2A2A82A0;
    const V x1FE06F90 = a5 ^ x1F1F6F6F;
    const V x16804E00 = and_not(x1FE06F90, x6969B193);
    const V xE97FB1FF = ~x16804E00;
    out3 ^= and_not(xE97FB1FF, a2) ^ x5A19784B;

    const V x43403302 = and_not(x43433333, x003B00F5);
    const V x35CAED30 = x2A2A82A0 ^ x1FE06F90;
    const V x37DEFFB7 = x271C52A7 | x35CAED30;
    const V x349ECCB5 = and_not(x37DEFFB7, x43403302);
    const V x0B01234A = and_not(x1F1F6F6F, x349ECCB5);

    const V x101884B4 = x5A1987B4 & x349ECCB5;
    const V x0FF8EB24 = x1FE06F90 ^ x101884B4;
    const V x41413333 = x43433333 & x55557777;
    const V x4FF9FB37 = x0FF8EB24 | x41413333;
    const V x4FC2FBC2 = x003B00F5 ^ x4FF9FB37;
    out4 ^= (x4FC2FBC2 & a2) ^ x271C52A7;

    const V x22222222 = a1 ^ x77777777;
    const V x16BCEE97 = x349ECCB5 ^ x22222222;
    const V x0F080B04 = a4 & x0FF8EB24;
    const V x19B4E593 = x16BCEE97 ^ x0F080B04;
    out1 ^= (x0B01234A | a2) ^ x19B4E593;

    const V x5C5C5C5C = x1F1F6F6F ^ x43433333;
    const V x4448184C = and_not(x5C5C5C5C, x19B4E593);
    const V x2DDABE71 = x22225555 ^ x0FF8EB24;
    const V x6992A63D = x4448184C ^ x2DDABE71;
    out2 ^= (x1F1F6F6F & a2) ^ x6992A63D;
}

template <class V> inline void sbox6(V a1, V a2, V a3, V a4, V a5, V a6, V& out1, V& out2, V& out3, V& out4) {
    const V x33CC33CC = a2 ^ a5;

    const V x3333FFFF = a2 | a6;
    const V x11115555 = a1 & x3333FFFF;
    const V x22DD6699 = x33CC33CC ^ x11115555;
    const V x22DD9966 = a6 ^ x22DD6699;
    const V x00220099 = and_not(a5, x22DD9966);

    const V x00551144 = a1 & x22DD9966;
    const V x33662277 = a2 ^ x00551144;
    const V x5A5A5A5A = a1 ^ a3;
    const V x7B7E7A7F = x33662277 | x5A5A5A5A;
    const V x59A31CE6 = x22DD6699 ^ x7B7E7A7F;

    const V x09030C06 = a3 & x59A31CE6;
    const V x09030000 = and_not(x09030C06, a6);
    const V x336622FF = x00220099 | x33662277;
    const V x3A6522FF = x09030000 ^ x336622FF;
    out4 ^= (x3A6522FF & a4) ^ x59A31CE6;

    const V x484D494C = a2 ^ x7B7E7A7F;
    const V x0000B6B3 = and_not(a6, x484D494C);
    const V x0F0FB9BC = a3 ^ x0000B6B3;
    const V x00FC00F9 = and_not(a5, x09030C06);
    const V x0FFFB9FD = x0F0FB9BC | x00FC00F9;

    const V x5DF75DF7 = a1 | x59A31CE6;
    const V x116600F7 = x336622FF & x5DF75DF7;
    const V x1E69B94B = x0F0FB9BC ^ x116600F7;
    const V x1668B94B = and_not(x1E69B94B, x09030000);
    out3 ^= (x00220099 | a4) ^ x1668B94B;

    const V x7B7B7B7B = a2 | x5A5A5A5A;
    const V x411E5984 = x3A6522FF ^ x7B7B7B7B;
    const V x1FFFFDFD = x11115555 | x0FFFB9FD;
    const V x5EE1A479 = x411E5984 ^ x1FFFFDFD;

    const V x3CB4DFD2 = x22DD6699 ^ x1E69B94B;
    const V x004B002D = and_not(a5, x3CB4DFD2);
    const V xB7B2B6B3 = ~x484D494C;
    const V xCCC9CDC8 = x7B7B7B7B ^ xB7B2B6B3;
    const V xCC82CDE5 = x004B002D ^ xCCC9CDC8;
    out2 ^= and_not(xCC82CDE5, a4) ^ x5EE1A479;

    const V x0055EEBB = a6 ^ x00551144;
    const V x5A5AECE9 = a1 ^ x0F0FB9BC;
    const V x0050ECA9 = x0055EEBB & x5A5AECE9;
    const V xC5CAC1CE = x09030C06 ^ xCCC9CDC8;
    const V xC59A2D67 = x0050ECA9 ^ xC5CAC1CE;
    out1 ^= and_not(x0FFFB9FD, a4) ^ xC59A2D67;
}

template <class V> inline void sbox7(V a1, V a2, V a3, V a4, V a5, V a6, V& out1, V& out2, V& out3, V& out4) {
    const V x0FF00FF0 = a4 ^ a5;
    const V x3CC33CC3 = a3 ^ x0FF00FF0;
    const V x00003CC3 = a6 & x3CC33CC3;
    const V x0F000F00 = a4 & x0FF00FF0;
    const V x5A555A55 = a2 ^ x0F000F00;
    const V x00001841 = x00003CC3 & x5A555A55;

    const V x00000F00 = a6 & x0F000F00;
    const V x33333C33 = a3 ^ x00000F00;
    const V x7B777E77 = x5A555A55 | x33333C33;
    const V x0FF0F00F = a6 ^ x0FF00FF0;
    const V x74878E78 = x7B777E77 ^ x0FF0F00F;
    out4 ^= and_not(a1, x00001841) ^ x74878E78;

    const V x003C003C = and_not(a5, x3CC33CC3);
    const V x5A7D5A7D = x5A555A55 | x003C003C;
    const V x333300F0 = x00003CC3 ^ x33333C33;
    const V x694E5A8D = x5A7D5A7D ^ x333300F0;

    const V x0FF0CCCC = x00003CC3 ^ x0FF0F00F;
    const V x000F0303 = and_not(a4, x0FF0CCCC);
    const V x5A505854 = and_not(x5A555A55, x000F0303);
    const V x33CC000F = a5 ^ x333300F0;
    const V x699C585B = x5A505854 ^ x33CC000F;

    const V x7F878F78 = x0F000F00 | x74878E78;
    const V x21101013 = a3 & x699C585B;
    const V x7F979F7B = x7F878F78 | x21101013;
    const V x30030CC0 = and_not(x3CC33CC3, x0FF0F00F);
    const V x4F9493BB = x7F979F7B ^ x30030CC0;
    out1 ^= and_not(x4F9493BB, a1) ^ x694E5A8D;

    const V x6F9CDBFB = x699C585B | x4F9493BB;
    const V x0000DBFB = a6 & x6F9CDBFB;
    const V x00005151 = a2 & x0000DBFB;
    const V x26DAC936 = x694E5A8D ^ x4F9493BB;
    const V x26DA9867 = x00005151 ^ x26DAC936;

    const V x27DA9877 = x21101013 | x26DA9867;
    const V x27DA438C = x0000DBFB ^ x27DA9877;
    const V x2625C9C9 = a5 ^ x26DAC936;
    const V x27FFCBCD = x27DA438C | x2625C9C9;
    out3 ^= (x27FFCBCD & a1) ^ x699C585B;

    const V x27FF1036 = x0000DBFB ^ x27FFCBCD;
    const V x27FF103E = x003C003C | x27FF1036;
    const V xB06B6C44 = ~x4F9493BB;
    const V x97947C7A = x27FF103E ^ xB06B6C44;
    out2 ^= and_not(x97947C7A, a1) ^ x26DA9867;
}

template <class V> inline void sbox8(V a1, V a2, V a3, V a4, V a5, V a6, V& out1, V& out2, V& out3, V& out4) {
    const V x0C0C0C0C = and_not(a3, a2);
    const V x0000F0F0 = and_not(a5, a3);
    const V x00FFF00F = a4 ^ x0000F0F0;
    const V x00555005 = a1 & x00FFF00F;
    const V x00515001 = and_not(x00555005, x0C0C0C0C);

    const V x33000330 = and_not(a2, x00FFF00F);
    const V x77555775 = a1 | x33000330;
    const V x30303030 = and_not(a2, a3);
    const V x3030CFCF = a5 ^ x30303030;
    const V x30104745 = x77555775 & x3030CFCF;
    const V x30555745 = x00555005 | x30104745;

    const V xFF000FF0 = ~x00FFF00F;
    const V xCF1048B5 = x30104745 ^ xFF000FF0;
    const V x080A080A = and_not(a3, x77555775);
    const V xC71A40BF = xCF1048B5 ^ x080A080A;
    const V xCB164CB3 = x0C0C0C0C ^ xC71A40BF;
    out2 ^= (x00515001 | a6) ^ xCB164CB3;

    const V x9E4319E6 = a1 ^ xCB164CB3;
    const V x000019E6 = a5 & x9E4319E6;
    const V xF429738C = a2 ^ xC71A40BF;
    const V xF4296A6A = x000019E6 ^ xF429738C;
    const V xC729695A = x33000330 ^ xF4296A6A;

    const V xC47C3D2F = x30555745 ^ xF4296A6A;
    const V xF77F3F3F = a2 | xC47C3D2F;
    const V x9E43E619 = a5 ^ x9E4319E6;
    const V x693CD926 = xF77F3F3F ^ x9E43E619;
    out3 ^= (x30555745 & a6) ^ x693CD926;

    const V xF719A695 = x3030CFCF ^ xC729695A;
    const V xF4FF73FF = a4 | xF429738C;
    const V x03E6D56A = xF719A695 ^ xF4FF73FF;
    const V x56B3803F = a1 ^ x03E6D56A;
    out4 ^= (x56B3803F & a6) ^ xC729695A;

    const V xF700A600 = and_not(xF719A695, a4);
    const V x61008000 = x693CD926 & xF700A600;
    const V x03B7856B = x00515001 ^ x03E6D56A;
    const V x62B7056B = x61008000 ^ x03B7856B;
    out1 ^= (x62B7056B | a6) ^ xC729695A;
}

} // namespace
} // namespace vaultrix::des_bitslice
