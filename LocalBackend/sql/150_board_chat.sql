set client_min_messages = warning;
-- The chat of a board, with reactions. Safe to run again.

create table if not exists public.planner_board_chat (
  id uuid primary key default gen_random_uuid(),
  board_id uuid not null references public.planner_boards(id) on delete cascade,
  organization_id uuid references public.organizations(id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  body_text text not null default '',
  message_type text not null default 'text',
  related_card_id uuid references public.planner_cards(id) on delete set null,
  parent_message_id uuid references public.planner_board_chat(id) on delete cascade,
  approval_status text check (approval_status in ('pending', 'approved', 'rejected')),
  approval_resolver_id uuid,
  approval_resolved_at timestamptz,
  approval_note text,
  edited_at timestamptz,
  deleted_at timestamptz,
  pinned_at timestamptz,
  pinned_by_user_id uuid,
  created_at timestamptz not null default now()
);
create index if not exists planner_board_chat_board on public.planner_board_chat (board_id, created_at);

-- A reaction is one person's emoji on one message: that triple is the key, so adding the same
-- reaction twice merges instead of failing. The id names the row in change notices.
create table if not exists public.planner_board_chat_reactions (
  message_id uuid not null references public.planner_board_chat(id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  emoji text not null,
  id uuid not null unique default gen_random_uuid(),
  board_id uuid not null references public.planner_boards(id) on delete cascade,
  created_at timestamptz not null default now(),
  primary key (message_id, user_id, emoji)
);

-- Clients name the message only; the board comes from it.
create or replace function public.planner_board_chat_reactions_follow_message() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  select m.board_id into new.board_id from public.planner_board_chat m where m.id = new.message_id;
  return new;
end $$;
drop trigger if exists planner_board_chat_reactions_follow_message on public.planner_board_chat_reactions;
create trigger planner_board_chat_reactions_follow_message before insert or update of message_id, board_id
  on public.planner_board_chat_reactions for each row execute function public.planner_board_chat_reactions_follow_message();

-- A chat message lives in its board's workspace.
create or replace function public.planner_board_chat_follow_board() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  select b.organization_id into new.organization_id from public.planner_boards b where b.id = new.board_id;
  return new;
end $$;
drop trigger if exists planner_board_chat_follow_board on public.planner_board_chat;
create trigger planner_board_chat_follow_board before insert or update of board_id, organization_id
  on public.planner_board_chat for each row execute function public.planner_board_chat_follow_board();

-- Everyone who can see the board may talk in its chat, viewers included; authors edit their own.
alter table public.planner_board_chat enable row level security;
drop policy if exists planner_board_chat_select on public.planner_board_chat;
create policy planner_board_chat_select on public.planner_board_chat for select to authenticated
  using (public.can_read_board(board_id));
drop policy if exists planner_board_chat_insert on public.planner_board_chat;
create policy planner_board_chat_insert on public.planner_board_chat for insert to authenticated
  with check (user_id = auth.uid() and public.can_read_board(board_id));
drop policy if exists planner_board_chat_update on public.planner_board_chat;
create policy planner_board_chat_update on public.planner_board_chat for update to authenticated
  using (user_id = auth.uid() and public.can_read_board(board_id))
  with check (user_id = auth.uid() and public.can_read_board(board_id));
drop policy if exists planner_board_chat_delete on public.planner_board_chat;
create policy planner_board_chat_delete on public.planner_board_chat for delete to authenticated
  using (user_id = auth.uid());

alter table public.planner_board_chat_reactions enable row level security;
drop policy if exists planner_board_chat_reactions_select on public.planner_board_chat_reactions;
create policy planner_board_chat_reactions_select on public.planner_board_chat_reactions for select to authenticated
  using (public.can_read_board(board_id));
drop policy if exists planner_board_chat_reactions_insert on public.planner_board_chat_reactions;
create policy planner_board_chat_reactions_insert on public.planner_board_chat_reactions for insert to authenticated
  with check (user_id = auth.uid() and public.can_read_board(board_id));
-- Adding a reaction again merges into the stored row, which needs the right to update it.
drop policy if exists planner_board_chat_reactions_update on public.planner_board_chat_reactions;
create policy planner_board_chat_reactions_update on public.planner_board_chat_reactions for update to authenticated
  using (user_id = auth.uid() and public.can_read_board(board_id))
  with check (user_id = auth.uid() and public.can_read_board(board_id));
drop policy if exists planner_board_chat_reactions_delete on public.planner_board_chat_reactions;
create policy planner_board_chat_reactions_delete on public.planner_board_chat_reactions for delete to authenticated
  using (user_id = auth.uid());

select public.use_realtime('planner_board_chat', 'board_id', 'organization_id');
select public.use_realtime('planner_board_chat_reactions', 'board_id', 'message_id');
